# What an installed Quillsend is made of, and the .deb CPack makes of it
# (`scripts/quillsend package`). The layout is the one the programs look for: the demo lab in
# ../share/quillsend/lab/demo beside bin/, and no data next to the programs (an installed
# program's folder takes no files: app/DataDirectory.h).
include(GNUInstallDirs)

install(TARGETS quillsend-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quillsend)
  install(TARGETS quillsend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY "${QS_SOURCE_LAB_DIR}" DESTINATION ${CMAKE_INSTALL_DATADIR}/quillsend/lab)

# Generated from the command definitions by quillsend-docgen (cli/CMakeLists.txt).
install(FILES ${QS_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${QS_DOCS_DIR}/completion/quillsend-cli"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${QS_DOCS_DIR}/completion/_quillsend-cli"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The desktop's view of the program: its menu entry, icons and AppStream metadata.
set(QS_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
install(FILES "${QS_PACKAGING_DIR}/org.quillsend.Quillsend.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${QS_PACKAGING_DIR}/org.quillsend.Quillsend.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${QS_PACKAGING_DIR}/icons/quillsend.svg"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES "${QS_PACKAGING_DIR}/icons/quillsend-${size}.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillsend.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillsend)
set(CPACK_PACKAGE_VENDOR "Quillsend")
set(CPACK_PACKAGE_CONTACT "Quillsend developers <quillsend@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Discover Windows computers and manage their shortcuts")
set(CPACK_PACKAGE_DESCRIPTION
  "A tool for administrators of Windows networks: it discovers computers, queues them, and\n\
creates or removes shortcuts on them through their administrative shares. Comes with the\n\
desktop program quillsend, the command line program quillsend-cli and a lab network of\n\
simulated computers to rehearse on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the build keeps its debug information; the package does not
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Qt, Samba's client and libsodium, found by dpkg-shlibdeps
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)

# The package unpacked and run (tests/package/package-test.sh), registered only in the build
# that makes the package (the `package` preset, `scripts/quillsend package-test`): it needs the
# package, which the test suites' builds never make.
option(QS_PACKAGE_TEST "Register the test of the built package" OFF)
if(QS_PACKAGE_TEST)
  enable_testing()
  add_test(NAME package.unpacked_and_run
    COMMAND "${CMAKE_SOURCE_DIR}/tests/package/package-test.sh" "${CPACK_OUTPUT_FILE_PREFIX}")
  set_tests_properties(package.unpacked_and_run PROPERTIES LABELS package TIMEOUT 300)
endif()
