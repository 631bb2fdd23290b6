# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it: the program, its manual page, and the guide with the
# example configuration, drop files, door scripts and cron line.
include(GNUInstallDirs)

if(TARGET siderix)
  install(TARGETS siderix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/doc/siderix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/SIDERIX.CFG
  ${CMAKE_SOURCE_DIR}/doc/examples/DORINFO1.DEF
  ${CMAKE_SOURCE_DIR}/doc/examples/DOOR32.SYS
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix.cron
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/doc/examples/siderix-stdio.sh
  ${CMAKE_SOURCE_DIR}/doc/examples/siderix-serial.sh
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(SIDERIX_PACKAGE_MAINTAINER "Siderix maintainers <siderix@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME siderix)
set(CPACK_PACKAGE_VENDOR "Siderix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "horoscope door for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION "Siderix is a door for bulletin-board systems. The board \
starts it for a caller on standard I/O, a telnet socket, a serial line or a USB adapter; it \
reads the caller from the board's drop file, mirrors the visit on the sysop's screen and \
shows the caller his horoscope. It can also write the day's horoscopes as bulletin files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIDERIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The ncurses runtime and the C++ runtime, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
