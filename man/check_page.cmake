# cmake -DGROFF=... -DPAGE=... -P check_page.cmake: fails when the page holds
# a byte other than printable ASCII, tab and line feed (German letters are
# written as roff escapes), or when groff says anything about it.
file(READ ${PAGE} text)
string(REGEX MATCH "[^\t\n -~]" stray "${text}")
if(NOT stray STREQUAL "")
  message(FATAL_ERROR "${PAGE}: a byte outside printable ASCII; write \\(:a and the like")
endif()
execute_process(COMMAND ${GROFF} -man -ww -rCHECKSTYLE=3 -z -Tutf8 ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${output}")
endif()
