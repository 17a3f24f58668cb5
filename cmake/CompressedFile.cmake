# compress_file(SOURCE OUTPUT): makes OUTPUT, which ends in .gz, from SOURCE
# at build time with `gzip -9n`: the best compression, and no file name and
# no time stamp in the header, so that the same source always gives the
# same bytes. Debian wants manual pages and changelogs compressed so.
include_guard(GLOBAL)
find_program(GZIP_PROGRAM gzip REQUIRED)

function(compress_file source output)
  if(NOT output MATCHES "\\.gz$")
    message(FATAL_ERROR "compress_file: ${output} does not end in .gz")
  endif()
  string(REGEX REPLACE "\\.gz$" "" plain "${output}")
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
                     COMMAND ${GZIP_PROGRAM} -9nf ${plain}
                     DEPENDS ${source}
                     COMMENT "Compressing ${output}"
                     VERBATIM)
endfunction()
