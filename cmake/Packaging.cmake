# What `cmake --install` puts in place besides the programs (each program's
# own folder installs it into bin/), and the Debian package `cpack -G DEB`
# makes of it.

install(FILES ${PROJECT_SOURCE_DIR}/packaging/velq.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Every manual page in docs/man, so a program's page is installed with it.
file(GLOB VELQ_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
install(FILES ${VELQ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME velq)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "velq developers <velq@velq.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.velq.example")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration and diagnostics tool for the VELQ Modbus RTU transmitter")
set(CPACK_PACKAGE_DESCRIPTION
    "velq reads and writes the VELQ twelve-channel analog-input transmitter over a
serial line (Modbus RTU) and echoes every frame in a hex monitor. velq-cli does
the same from the command line and scripts. velq-sim is a simulated module on a
pseudo-terminal, for trying both without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link (Qt, libmodbus, the C++ runtime) come from
# dpkg-shlibdeps; the rest is what the window needs at run time: the platform
# plugins and, recommended, the Chinese fonts and Qt's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
