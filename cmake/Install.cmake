# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it: the program, its manual page, the copyright file and
# the changelog, and the guide with the example configuration, drop files, door
# scripts and cron line.
include(GNUInstallDirs)

set(SIDERIX_PACKAGE_MAINTAINER "Siderix maintainers <siderix@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

# Built with the program: the manual page and the changelog compressed as Debian
# wants them (gzip -9n: no name or time stamp inside, the same bytes every build),
# the changelog in Debian's format from CHANGELOG.md, the copyright file in
# Debian's machine-readable format from LICENSE.
find_program(SIDERIX_GZIP gzip REQUIRED)
set(doc_build ${CMAKE_BINARY_DIR}/doc)
# Rewritten only when the maintainer changes, so that the changelog is signed again.
file(CONFIGURE OUTPUT ${doc_build}/maintainer CONTENT "${SIDERIX_PACKAGE_MAINTAINER}\n")
add_custom_command(OUTPUT ${doc_build}/siderix.1.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/doc/siderix.1 ${doc_build}/siderix.1
  COMMAND ${SIDERIX_GZIP} -9nf ${doc_build}/siderix.1
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/siderix.1 VERBATIM)
add_custom_command(OUTPUT ${doc_build}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_SOURCE_DIR}/CHANGELOG.md
    -DOUTPUT=${doc_build}/changelog -DVERSION=${PROJECT_VERSION}
    -DMAINTAINER=${SIDERIX_PACKAGE_MAINTAINER} -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMAND ${SIDERIX_GZIP} -9nf ${doc_build}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
    ${doc_build}/maintainer
  VERBATIM)
add_custom_command(OUTPUT ${doc_build}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DOUTPUT=${doc_build}/copyright
    -P ${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake VERBATIM)
add_custom_target(siderix_docs ALL
  DEPENDS ${doc_build}/siderix.1.gz ${doc_build}/changelog.gz ${doc_build}/copyright)

if(TARGET siderix)
  install(TARGETS siderix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # README builds the program alone (--target siderix) before a local start; the
  # install that may follow needs the manual page and the changelog as well.
  add_dependencies(siderix siderix_docs)
endif()
install(FILES ${doc_build}/siderix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${doc_build}/changelog.gz ${doc_build}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/SIDERIX.CFG
  ${CMAKE_SOURCE_DIR}/doc/examples/DORINFO1.DEF
  ${CMAKE_SOURCE_DIR}/doc/examples/DOOR32.SYS
  ${CMAKE_SOURCE_DIR}/doc/examples/CHAIN.TXT
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix.cron
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The door server: systemd's socket and service units and the inetd line.
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/siderix-rlogin.socket
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-rlogin@.service
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-rlogin.inetd
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-tls.socket
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-tls@.service
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-tls.inetd
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-stunnel-server.conf
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-stunnel-board.conf
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-limit.nft
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/doc/examples/siderix-stdio.sh
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-serial.sh
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-node.sh
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-envy.sh
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-talisman.sh
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME siderix)
set(CPACK_PACKAGE_VENDOR "Siderix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "horoscope door for bulletin-board systems")
# The long description as dpkg shows it: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Siderix is a door for bulletin-board systems. The board starts it for a
caller on standard I/O, a telnet socket, a serial line or a USB adapter; it
reads the caller from the board's drop file, mirrors the visit on the sysop's
screen and shows the caller his horoscope. It can also write the day's
horoscopes as bulletin files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIDERIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The ncurses runtime and the C++ runtime, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
