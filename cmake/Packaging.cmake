# Debian packages (`cpack -G DEB` in the build tree, or `./ore package`):
#   ore-server  the server, with a systemd unit, its options in /etc/default/ore-server, its
#               own system user "ore" and its store in /var/lib/ore;
#   ore-host    the host application with every screen package, and a desktop entry.
# Each package stands on its own under /usr/lib/<package> (bin/ and lib/, the layout of
# `cmake --install`, where the programs find their libraries and the host its screens), with
# the program linked from /usr/bin: an operator's PC needs no server, the server no window.
# These rules belong to the packages alone: `cmake --install` leaves them out.

set(_server_root /usr/lib/ore-server)
set(_host_root /usr/lib/ore-host)

install(TARGETS ore-server RUNTIME DESTINATION ${_server_root}/bin COMPONENT server EXCLUDE_FROM_ALL)
install(TARGETS core LIBRARY DESTINATION ${_server_root}/lib COMPONENT server EXCLUDE_FROM_ALL)
install(TARGETS ore-host RUNTIME DESTINATION ${_host_root}/bin COMPONENT host EXCLUDE_FROM_ALL)
install(TARGETS core host ${ORE_PACKAGES} LIBRARY DESTINATION ${_host_root}/lib COMPONENT host EXCLUDE_FROM_ALL)

# /usr/bin/ore-server -> ../lib/ore-server/bin/ore-server (and the same for ore-host).
foreach(program ore-server ore-host)
  set(_link ${CMAKE_CURRENT_BINARY_DIR}/packaging/${program})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  file(CREATE_LINK ../lib/${program}/bin/${program} ${_link} SYMBOLIC)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/ore-server DESTINATION /usr/bin COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/ore-host DESTINATION /usr/bin COMPONENT host EXCLUDE_FROM_ALL)

install(FILES packaging/ore-server.service DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES packaging/ore-server.default DESTINATION /etc/default RENAME ore-server COMPONENT server EXCLUDE_FROM_ALL)
install(FILES README.md docs/server.md docs/protocol.md DESTINATION /usr/share/doc/ore-server COMPONENT server EXCLUDE_FROM_ALL)
install(FILES packaging/ore-host.desktop DESTINATION /usr/share/applications COMPONENT host EXCLUDE_FROM_ALL)
install(FILES packaging/ore-host.conf DESTINATION /etc COMPONENT host EXCLUDE_FROM_ALL)
install(FILES README.md docs/architecture.md docs/scripting.md DESTINATION /usr/share/doc/ore-host COMPONENT host EXCLUDE_FROM_ALL)
install(DIRECTORY docs/img DESTINATION /usr/share/doc/ore-host COMPONENT host EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ore)
set(CPACK_PACKAGE_VENDOR "ore06400")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Equipe do ore06400 <ore06400@localhost>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL server host)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the programs link come from dpkg-shlibdeps; the framework's own, beside them,
# are found in the build tree. The drivers and plugins Qt loads at run time are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME ore-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "servidor de aplicação dos orçamentos de eventos
 O servidor de referência do módulo de orçamentos de eventos: sessões, direitos, jornal,
 SQLite ou PostgreSQL, como serviço do systemd (ore-server.service).")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/deb/ore-server/postinst ${CMAKE_SOURCE_DIR}/packaging/deb/ore-server/prerm
    ${CMAKE_SOURCE_DIR}/packaging/deb/ore-server/postrm ${CMAKE_SOURCE_DIR}/packaging/deb/ore-server/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME ore-host)
set(CPACK_COMPONENT_HOST_DESCRIPTION "aplicação de orçamentos de eventos para os PCs dos operadores
 A lista de orçamentos, a tela de orçamento e o módulo que os aprova, fecha e executa, sobre um
 ore-server da rede.")
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/deb/ore-host/conffiles)

include(CPack)
