# The packages of a release: a Debian package and a tarball of what
# `cmake --install` puts in place, the four programs in bin/ and their
# manual pages in share/man/man1/. The programs must lie in one folder:
# logsan starts doscmd from its own folder, and doscmd finds seqlin and
# linedrop there.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "logsan")
set(CPACK_PACKAGE_VENDOR "Das logsan-Projekt")
set(CPACK_PACKAGE_CONTACT "Das logsan-Projekt")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://logsan.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cleans folders of .orv log files whose time stamps go backwards")
# The lines of the long description, as the Debian package shows them.
set(CPACK_PACKAGE_DESCRIPTION "logsan checks every .orv log file of a folder for time stamps
that go backwards, reports them and repairs such a file: its lines sorted
by seqlin, adjacent duplicates removed by linedrop, the result copied back
by the interpreter doscmd. The programs speak German and write code page 850.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Depends: from the shared libraries that the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")

include(CPack)
