# The packages of a release: a Debian package and a tarball of what
# `cmake --install` puts in place: logsan, linedrop and seqlin in bin/, the
# interpreter doscmd, which only they start, in libexec/logsan/, the manual
# pages (compressed) in share/man/man1/, and in share/doc/logsan/ the
# licence as a Debian copyright file and the changelog (compressed). logsan
# and linedrop find doscmd there from their own folder, and doscmd finds
# seqlin and linedrop in the folder of the commands it is installed beside.
include(${PROJECT_SOURCE_DIR}/cmake/CompressedFile.cmake)

set(LOGSAN_MAINTAINER "Das logsan-Projekt <logsan@example.org>")

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "logsan")
set(CPACK_PACKAGE_VENDOR "Das logsan-Projekt")
set(CPACK_PACKAGE_CONTACT "${LOGSAN_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://logsan.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cleans folders of .orv log files whose time stamps go backwards")
# The lines of the long description, as the Debian package shows them.
set(CPACK_PACKAGE_DESCRIPTION "logsan checks every .orv log file of a folder for time stamps
that go backwards, reports them and repairs such a file: its lines sorted
by seqlin, adjacent duplicates removed by linedrop, the result copied back
by the interpreter doscmd. The programs speak German and write code page 850.")
set(CPACK_STRIP_FILES ON)
# Every folder in the packages has mode 0755, whatever the umask of cpack.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/directory_modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Depends: from the shared libraries that the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")

# The copyright file in Debian's machine-readable format, made from LICENSE:
# its copyright line and, below it, the licence text as the file's License
# paragraph (each line indented by one space, an empty line written " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE holds no line \"Copyright (c) YEAR HOLDER\"")
endif()
set(LICENSE_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" LICENSE_TEXT)
string(REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")
# Two passes: the first misses every second line of a run of empty lines.
foreach(pass 1 2)
  string(REPLACE "\n \n" "\n .\n" LICENSE_TEXT "${LICENSE_TEXT}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog of the package. Its version is the project's: a package
# whose version has no Debian revision is native, and Debian wants its
# changelog as changelog.gz.
file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
string(REGEX MATCH "^[^\n]*" changelog_head "${changelog}")
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog_head MATCHES "^${CPACK_PACKAGE_NAME} \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}: "
                      "${changelog_head}")
endif()
compress_file(${PROJECT_SOURCE_DIR}/packaging/changelog
              ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
