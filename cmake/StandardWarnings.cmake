# One interface target that carries the warning flags; product and test code
# link it so that every translation unit is held to the same standard.
add_library(standard_warnings INTERFACE)
target_compile_options(standard_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough -Wformat=2 -Wmissing-declarations)
# GCC 12 reports -Wrestrict for std::string concatenation in its own
# headers (a false positive fixed in later releases).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(standard_warnings INTERFACE -Wno-restrict)
endif()
# mingw-w64's GCC 12 reports the same concatenation as a string overflow
# when it optimises across files at the link.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(standard_warnings INTERFACE -Wno-stringop-overflow -Wno-stringop-overread)
  target_link_options(standard_warnings INTERFACE -Wno-stringop-overflow -Wno-stringop-overread)
endif()
if(LOGSAN_WARNINGS_AS_ERRORS)
  target_compile_options(standard_warnings INTERFACE -Werror)
endif()
