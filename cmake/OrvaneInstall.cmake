# Install rules and the Debian packages (CPack).
#
# Two parts, laid out as in the build folder so that the programs find their libraries, modules
# and companion libraries beside themselves (RPATH $ORIGIN):
#   client: <libdir>/orvane/           orvane-host, the modules (.qmod with descriptor and
#                                      picture), the companion libraries and the libraries
#                                      they link; <bindir>/orvane-host links to it; the desktop
#                                      entry and its icon
#   server: <libdir>/orvane-appserver/ orvane-appserver and the libraries it links;
#                                      <bindir>/orvane-appserver links to it; the systemd unit
#                                      and the example configuration
# Only the programs, modules and companion libraries are named below: the project's shared
# libraries they link are found from their link dependencies. A new companion library or module
# (loaded by name, never linked) is added to ORV_INSTALL_CLIENT.
include(GNUInstallDirs)

set(ORV_INSTALL_CLIENT orvane-host QBeNives QOpError QOpParams QOprGrafica QOpCorreo QOpManRepo QOpNota)
set(ORV_INSTALL_SERVER orvane-appserver)

# What a user runs, and nothing else: the programs, the module and the companion libraries it
# loads by name (the libraries they link come with them). scripts/run.sh builds this target, so
# that a first run does not wait for the tests and benchmarks.
add_custom_target(orv_programs)
add_dependencies(orv_programs ${ORV_INSTALL_CLIENT} ${ORV_INSTALL_SERVER})

set(ORV_CLIENT_DIR ${CMAKE_INSTALL_LIBDIR}/orvane)
set(ORV_SERVER_DIR ${CMAKE_INSTALL_LIBDIR}/orvane-appserver)

# Installed under /usr, the configuration and the unit go where Debian expects them (/etc and
# /lib/systemd/system); under any other prefix they stay inside it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ORV_CONFIG_DEST /etc/orvane)
  set(ORV_UNIT_DEST /lib/systemd/system)
else()
  set(ORV_CONFIG_DEST ${CMAKE_INSTALL_SYSCONFDIR}/orvane)
  set(ORV_UNIT_DEST ${CMAKE_INSTALL_LIBDIR}/systemd/system)
endif()

# orv_shared_link_closure(OUT target...): the project's shared libraries that the targets link,
# directly or through one another.
function(orv_shared_link_closure out)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(deps ${t} LINK_LIBRARIES)
    foreach(d IN LISTS deps)
      if(TARGET ${d} AND NOT d IN_LIST seen)
        get_target_property(d_imported ${d} IMPORTED)
        get_target_property(d_type ${d} TYPE)
        if(NOT d_imported)
          list(APPEND queue ${d})
          if(d_type STREQUAL "SHARED_LIBRARY")
            list(APPEND seen ${d})
          endif()
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# orv_install_part(COMPONENT DIR targets...): the targets and their shared libraries in DIR.
function(orv_install_part component dir)
  orv_shared_link_closure(libs ${ARGN})
  list(REMOVE_ITEM libs ${ARGN})
  install(TARGETS ${ARGN} ${libs}
    RUNTIME DESTINATION ${dir} COMPONENT ${component}
    LIBRARY DESTINATION ${dir} COMPONENT ${component} NAMELINK_SKIP)
  foreach(t IN LISTS ARGN)
    get_target_property(type ${t} TYPE)
    get_target_property(src ${t} SOURCE_DIR)
    if(type STREQUAL "MODULE_LIBRARY")
      # The descriptor and picture the host's menu shows without loading the module.
      foreach(f ${t}.qmod.ini ${t}.svg)
        if(EXISTS ${src}/${f})
          install(FILES ${src}/${f} DESTINATION ${dir} COMPONENT ${component})
        endif()
      endforeach()
    elseif(type STREQUAL "EXECUTABLE")
      # <bindir>/NAME, a relative link to the program in its own folder.
      file(RELATIVE_PATH target_path ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
           ${CMAKE_INSTALL_PREFIX}/${dir}/${t})
      file(CREATE_LINK ${target_path} ${CMAKE_BINARY_DIR}/install-links/${t} SYMBOLIC)
      install(FILES ${CMAKE_BINARY_DIR}/install-links/${t}
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    endif()
  endforeach()
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
orv_install_part(client ${ORV_CLIENT_DIR} ${ORV_INSTALL_CLIENT})
orv_install_part(server ${ORV_SERVER_DIR} ${ORV_INSTALL_SERVER})

# Client: the desktop entry and its icon, so that the host appears in the desktop's menu.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvane-host.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/src/host/orvane-host.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT client)

# Server: the example configuration and the systemd unit, pointed at the installed program.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/appserver.ini
  DESTINATION ${ORV_CONFIG_DEST} COMPONENT server)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(config_full /etc/orvane/appserver.ini)
else()
  set(config_full ${CMAKE_INSTALL_FULL_SYSCONFDIR}/orvane/appserver.ini)
endif()
get_filename_component(config_dir ${config_full} DIRECTORY)
# The single daemon's unit and the template for several daemons on one database.
foreach(unit_name orvane-appserver.service orvane-appserver@.service)
  file(READ ${PROJECT_SOURCE_DIR}/src/appserver/daemon/${unit_name} unit)
  string(REPLACE "/usr/local/bin/orvane-appserver" "${CMAKE_INSTALL_FULL_BINDIR}/orvane-appserver"
         unit "${unit}")
  string(REPLACE "/etc/orvane/appserver.ini" "${config_full}" unit "${unit}")
  string(REPLACE "/etc/orvane/appserver-" "${config_dir}/appserver-" unit "${unit}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${unit_name} "${unit}")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${unit_name}
    DESTINATION ${ORV_UNIT_DEST} COMPONENT server)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/OrvanePackage.cmake)
