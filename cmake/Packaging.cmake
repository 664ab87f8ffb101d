# What the Debian package holds and how CPack makes it:
#   cmake --build --preset release --target package
# The programs go to bin/, the practice site to lib/ticket-assistant/ (not a command of its own),
# the station list to share/ticket-assistant/; the programs find them relative to themselves.
include(GNUInstallDirs)

# Placeholders under the reserved example domain until the project has a public home: the
# AppStream ID, the page the metainfo names (the screenshot is docs/main-window.png under it)
# and the maintainer. A packager sets the real ones.
set(TA_APP_ID "org.example.ticket_assistant" CACHE STRING "AppStream ID, also the .desktop name")
set(TA_PROJECT_URL "https://example.org/ticket-assistant" CACHE STRING
    "Project page; the repository's files are served under it")
set(TA_PACKAGE_MAINTAINER "Ticket assistant maintainers <maintainers@example.org>" CACHE STRING
    "Maintainer field of the package")
set(TA_RELEASE_DATE "2026-12-14") # of PROJECT_VERSION, for the metainfo
# The desktop's notifications (and the window system) find the menu entry by this name.
target_compile_definitions(ticket-assistant PRIVATE TA_APP_ID="${TA_APP_ID}")

set(TA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/ticket-assistant.desktop.in
    ${TA_PACKAGE_DIR}/${TA_APP_ID}.desktop COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/ticket-assistant.metainfo.xml.in
    ${TA_PACKAGE_DIR}/${TA_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${TA_PACKAGE_DIR}/changelog @ONLY)

# Debian wants manual pages and the changelog compressed, without a time stamp in them.
find_program(TA_GZIP gzip REQUIRED)
set(TA_PACKAGE_COMPRESSED)
foreach(page ticket-assistant.1 ticket-cli.1)
    add_custom_command(OUTPUT ${TA_PACKAGE_DIR}/${page}.gz
        COMMAND ${TA_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/man/${page} > ${page}.gz
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page}
        WORKING_DIRECTORY ${TA_PACKAGE_DIR} VERBATIM)
    list(APPEND TA_PACKAGE_COMPRESSED ${TA_PACKAGE_DIR}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${TA_PACKAGE_DIR}/changelog.gz
    COMMAND ${TA_GZIP} -9nc changelog > changelog.gz
    DEPENDS ${TA_PACKAGE_DIR}/changelog
    WORKING_DIRECTORY ${TA_PACKAGE_DIR} VERBATIM)
list(APPEND TA_PACKAGE_COMPRESSED ${TA_PACKAGE_DIR}/changelog.gz)
add_custom_target(ta_package_files ALL DEPENDS ${TA_PACKAGE_COMPRESSED})

# Debian's permissions, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TA_DATA_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS ticket-assistant ticket-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS sitesim RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/ticket-assistant)
install(FILES ${CMAKE_SOURCE_DIR}/src/booking/data/stations.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/ticket-assistant PERMISSIONS ${TA_DATA_PERMISSIONS})
install(FILES ${TA_PACKAGE_DIR}/${TA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${TA_DATA_PERMISSIONS})
install(FILES ${TA_PACKAGE_DIR}/${TA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo PERMISSIONS ${TA_DATA_PERMISSIONS})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/ticket-assistant.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    PERMISSIONS ${TA_DATA_PERMISSIONS})
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/ticket-assistant-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ticket-assistant.png PERMISSIONS ${TA_DATA_PERMISSIONS})
endforeach()
install(FILES ${TA_PACKAGE_DIR}/ticket-assistant.1.gz ${TA_PACKAGE_DIR}/ticket-cli.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${TA_DATA_PERMISSIONS})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${TA_PACKAGE_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ticket-assistant PERMISSIONS ${TA_DATA_PERMISSIONS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ticket-assistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${TA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # ticket-assistant_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Chinese text in the windows and the practice site's captcha pictures: without a CJK font every
# text is boxes, so one is a dependency (CPack adds the libraries dpkg-shlibdeps finds).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk | fonts-arphic-uming")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop assistant for the Chinese railway booking site")
# CPack puts the summary on the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Logs in to the booking site (QR code, or password and a text message code),
queries the remaining tickets between two stations and runs grab tasks that
order the moment a wanted seat shows, reporting by log, desktop notice and,
with an SMS gateway account, text message. Also shows and cancels the
unfinished order and queries the order history.
.
Includes ticket-cli, a command-line station search and ticket query, and a
practice site that plays the booking site on loopback
(ticket-assistant --practice).")
include(CPack)
