# What `cmake --install` puts in place besides the programs (each program's
# own folder installs it into bin/), and the Debian packages `cpack -G DEB`
# makes of it: `velq` (the window and velq-cli, component velq, the default
# for every install rule that names none) and `velq-sim` (component sim).

set(VELQ_PACKAGE_DOCS ${CMAKE_INSTALL_DATAROOTDIR}/doc)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/velq.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velq.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velq-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME velq-cli)

# velq-serve@LINE: one `velq-cli serve` per line as a systemd service, with a
# commented example of the options file it reads.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velq-serve@.service
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/serve-line1.conf
        DESTINATION ${VELQ_PACKAGE_DOCS}/velq/examples)

# Manual pages and changelogs go in gzipped, as Debian wants them; -n keeps
# the name and time out, so the same page gives the same bytes.
find_program(VELQ_GZIP gzip REQUIRED)
set(VELQ_GZIPPED)
function(velq_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gz
    COMMAND ${VELQ_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(VELQ_GZIPPED ${VELQ_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

# Every manual page in docs/man, so a program's page is installed with it;
# velq-sim's goes with velq-sim.
file(GLOB VELQ_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
foreach(page ${VELQ_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/gz/${name}.gz)
  velq_gzip(${page} ${gz})
  if(name STREQUAL "velq-sim.1")
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
  else()
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
set(VELQ_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/gz/changelog.Debian.gz)
velq_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${VELQ_CHANGELOG_GZ})
add_custom_target(velq_gzipped ALL DEPENDS ${VELQ_GZIPPED})

# Each package carries its own copyright and changelog.
foreach(package velq velq-sim)
  set(component velq)
  if(package STREQUAL "velq-sim")
    set(component sim)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VELQ_CHANGELOG_GZ}
          DESTINATION ${VELQ_PACKAGE_DOCS}/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VELQ_PACKAGE_DOCS}/velq)
# The references the README links to.
file(GLOB VELQ_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${VELQ_DOC_PAGES} DESTINATION ${VELQ_PACKAGE_DOCS}/velq/docs)

# A stripped install (the packages) also drops the compiler's .comment
# section, as Debian's own strip step does.
foreach(program velq velq-cli velq-sim)
  set(component velq)
  if(program STREQUAL "velq-sim")
    set(component sim)
  endif()
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"\${installed}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${installed}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy failed on \${installed}\")
      endif()
    endif()"
    COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME velq)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "velq developers <velq@velq.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.velq.example")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL velq sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packaging's revision, as the changelog's first entry has it: 0 for a
# package made outside the Debian archive, velq1 for our first packaging.
set(CPACK_DEBIAN_PACKAGE_RELEASE 0velq1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt, the C++ runtime) come from
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_VELQ_PACKAGE_NAME velq)
set(CPACK_COMPONENT_VELQ_DESCRIPTION
    "configuration and diagnostics tool for the VELQ Modbus RTU transmitter
velq reads and writes the VELQ twelve-channel analog-input transmitter over
a serial line (Modbus RTU) and echoes every frame in a hex monitor.
velq-cli does the same from the command line and from scripts.")
# Besides the libraries: the window's platform plugins and, recommended, the
# Chinese fonts and Qt's Chinese texts; the simulated module to try it out.
set(CPACK_DEBIAN_VELQ_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_VELQ_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_VELQ_PACKAGE_SUGGESTS "velq-sim")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME velq-sim)
set(CPACK_COMPONENT_SIM_DESCRIPTION
    "simulated VELQ transmitter on a pseudo-terminal
velq-sim answers Modbus RTU as a VELQ twelve-channel analog-input
transmitter would, on a pseudo-terminal linked as a COM port number, so
that velq, velq-cli or any other Modbus master can be tried and tested
without hardware. It can inject faults for reliability tests.")
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "")
include(CPack)
