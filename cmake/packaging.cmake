# Installation and the Debian package. The executable and libFtpE.so stay side by side in
# the program's own folder (the program loads the engine from beside itself); a link puts
# the program on the PATH. The manual page and the bash completion are made from the
# built program's help texts.
include(GNUInstallDirs)
# Installing and packaging need the program, not the tests and benchmarks: scripts/package.sh
# builds the installed targets itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(POLLING_PROGRAM_DIR lib/zorvan-polling)

install(TARGETS zorvan-polling FtpE
  RUNTIME DESTINATION ${POLLING_PROGRAM_DIR}
  LIBRARY DESTINATION ${POLLING_PROGRAM_DIR})
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${POLLING_PROGRAM_DIR}/zorvan-polling
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/zorvan-polling\" SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/schema/sys.sql ${CMAKE_SOURCE_DIR}/schema/app.sql
              ${CMAKE_SOURCE_DIR}/schema/stk.sql ${CMAKE_SOURCE_DIR}/schema/his.sql
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvan-polling/schema)
# The server set-up reads the schema from ../schema beside its own folder.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/firebird-server-setup.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvan-polling/scripts)

# Debian's interpreter, before any other on the PATH.
find_program(POLLING_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
set(POLLING_MAN ${CMAKE_BINARY_DIR}/generated/zorvan-polling.1)
set(POLLING_COMPLETION ${CMAKE_BINARY_DIR}/generated/zorvan-polling.bash)
set(POLLING_DOC_DIR ${CMAKE_BINARY_DIR}/generated/doc)
add_custom_command(
  OUTPUT ${POLLING_MAN}.gz ${POLLING_COMPLETION}
  COMMAND ${POLLING_PYTHON} ${CMAKE_SOURCE_DIR}/packaging/cli_docs.py man $<TARGET_FILE:zorvan-polling>
          ${PROJECT_VERSION} ${POLLING_MAN}
  COMMAND gzip -9nf ${POLLING_MAN}
  COMMAND ${POLLING_PYTHON} ${CMAKE_SOURCE_DIR}/packaging/cli_docs.py completion
          $<TARGET_FILE:zorvan-polling> ${POLLING_COMPLETION}
  DEPENDS zorvan-polling ${CMAKE_SOURCE_DIR}/packaging/cli_docs.py
  COMMENT "Manual page and bash completion from the help texts")
add_custom_command(
  OUTPUT ${POLLING_DOC_DIR}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${POLLING_DOC_DIR}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${POLLING_DOC_DIR}/changelog.Debian.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(cli_docs ALL DEPENDS ${POLLING_MAN}.gz ${POLLING_COMPLETION} ${POLLING_DOC_DIR}/changelog.Debian.gz)
install(FILES ${POLLING_MAN}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${POLLING_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME zorvan-polling)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${POLLING_DOC_DIR}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvan-polling)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvan-polling-schedule@.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zorvan-polling.logrotate DESTINATION /etc/logrotate.d
  RENAME zorvan-polling)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvan-polling)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zorvan POS maintainers <maintainers@zorvan-pos.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polling module of the Zorvan POS back office")
# The extended description; CPack puts the summary before it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Exchanges a store's data with the other stores of the chain: it builds a
package per station from the store's central Firebird databases, moves the
packages through the chain's FTP server, takes in the packages it receives,
and runs all of this on a schedule, as a desktop program or as a systemd
service.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The embedded engine is loaded by the client library at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
