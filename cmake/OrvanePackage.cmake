# The Debian packages, built by `cpack -G DEB` in a build configured with prefix /usr
# (scripts/package.sh does both): orvane-client (the client component) and orvane-server (the
# server component). Their dependencies come from the binaries (dpkg-shlibdeps), plus the Qt
# plugins the host loads at run time, which no binary links.
set(ORV_PACKAGE_MAINTAINER "Equipo Orvane <soporte@orvane.example>"
    CACHE STRING "Maintainer field of the Debian packages")
# A fixed date keeps two builds of one version identical.
set(ORV_PACKAGE_DATE "Thu, 24 Dec 2026 00:00:00 +0000"
    CACHE STRING "Date of the packages' changelog entry (RFC 2822)")

# Each package carries its copyright and changelog, as Debian asks.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
# The manual pages, compressed as Debian asks.
foreach(page orvane-host orvane-appserver)
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${page}.1
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvane-host.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvane-appserver.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
foreach(part client server)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane-${part} COMPONENT ${part})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORV_PACKAGE_MAINTAINER})
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME orvane-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Orvane human-resources suite: the host program and its modules
The menu program of the Orvane suite (orvane-host): it logs the user in
against the application server, lists the installed modules by their
titles and embeds their screens. Includes the educational levels
(Niveles Educativos) maintenance module and the suite's companion
libraries. Connects to an orvane-server daemon, or runs the application
server in-process on a SQLite file or a PostgreSQL database.")
# The window system and SVG pictures come through Qt plugins, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME orvane-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Orvane human-resources suite: the application server daemon
The application server of the Orvane suite (orvane-appserver): sessions,
rights, providers and remote methods over a SQLite file or a PostgreSQL
database, served over gRPC (TLS when configured) to the suite's clients.
Runs under systemd as the system user orvane with the configuration
/etc/orvane/appserver.ini; also creates and migrates the schema (init),
loads demonstration data (demo) and adds users (user).")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "postgresql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm
    ${CMAKE_BINARY_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/server/conffiles "/etc/orvane/appserver.ini\n")

include(CPack)
