# `cmake --install build [--prefix P]` lays the program out as
#   P/lib/ardelon/        ardelon, ardelon-cli and everything staged beside them in bin/
#   P/bin/ardelon, P/bin/ardelon-cli   relative symbolic links into lib/ardelon/
#   P/share/applications/<id>.desktop, P/share/icons/hicolor/.../ardelon.{svg,png}
#   P/share/metainfo/<id>.metainfo.xml (what software centres show), P/share/man/man1/
#   P/share/doc/ardelon/copyright, changelog.gz
# so "beside the program" still holds: the programs find their data through
# /proc/self/exe, which names the file behind the link. The installed folder is left
# without write permission for anyone, which tells the programs to keep settings and the
# user's files in the XDG folders, also under a prefix the user owns (~/.local).

set(ARDELON_INSTALL_SUBDIR lib/ardelon)

# Who and where the program is, for the desktop entry, the software centres and packages.
# The application id names the desktop entry and the metainfo file: desktops and software
# centres know the program by it, so it must never change once released.
set(ARDELON_APP_ID "org.example.ardelon" CACHE STRING "Reverse-DNS application id (desktop entry, metainfo)")
set(ARDELON_HOMEPAGE "https://ardelon.example.org/" CACHE STRING "The program's web site, ending in /")
set(ARDELON_SCREENSHOT_URL "${ARDELON_HOMEPAGE}docs/" CACHE STRING
    "Where the web site serves the screenshots of docs/, ending in /")
set(ARDELON_DEVELOPER_NAME "The Ardelon developers" CACHE STRING "Who makes the program")
set(ARDELON_MAINTAINER "The Ardelon developers <maintainers@ardelon.example.org>" CACHE STRING
    "Name and address of the package maintainer")
# The program's own licence as an SPDX expression; data/package/copyright carries its text.
set(ARDELON_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING "SPDX licence of Ardelon itself")
if(TARGET ardelon)
    # The window names its desktop entry, so that the desktop shows it with the entry's
    # name and icon (Wayland's app id).
    target_compile_definitions(ardelon PRIVATE ARDELON_APP_ID="${ARDELON_APP_ID}")
endif()
# The installed folder is left without write permission (below); open it again for an
# install over an earlier one.
install(CODE "if(EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARDELON_INSTALL_SUBDIR}\")
    file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARDELON_INSTALL_SUBDIR}\"
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)
endif()")
install(TARGETS ardelon-cli RUNTIME DESTINATION ${ARDELON_INSTALL_SUBDIR})
if(TARGET ardelon)
    install(TARGETS ardelon RUNTIME DESTINATION ${ARDELON_INSTALL_SUBDIR})
endif()

# The data: every folder and every data file staged in bin/, whichever subsystem put it
# there, so data added later is installed without touching this file. Programs (tests,
# tools, benchmarks) and what a run from the build folder leaves behind are not data.
install(CODE "set(ARDELON_STAGE_DIR \"${ARDELON_BIN_DIR}\")
set(ARDELON_INSTALL_SUBDIR \"${ARDELON_INSTALL_SUBDIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallStagedData.cmake)

set(ARDELON_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/data/desktop)
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.desktop DESTINATION share/applications
        RENAME ${ARDELON_APP_ID}.desktop)
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.png DESTINATION share/icons/hicolor/64x64/apps)
if(TARGET ardelon)
    install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.1 DESTINATION share/man/man1)
endif()

# The licences of the program and of what it ships (the map page's libraries and data).
install(FILES ${CMAKE_SOURCE_DIR}/data/package/copyright DESTINATION share/doc/ardelon)
# The changelog and the metainfo name the version being installed.
install(CODE "set(ARDELON_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
set(ARDELON_PROJECT_VERSION \"${PROJECT_VERSION}\")
set(ARDELON_MAINTAINER \"${ARDELON_MAINTAINER}\")
set(ARDELON_APP_ID \"${ARDELON_APP_ID}\")
set(ARDELON_HOMEPAGE \"${ARDELON_HOMEPAGE}\")
set(ARDELON_SCREENSHOT_URL \"${ARDELON_SCREENSHOT_URL}\")
set(ARDELON_DEVELOPER_NAME \"${ARDELON_DEVELOPER_NAME}\")
set(ARDELON_PROJECT_LICENSE \"${ARDELON_PROJECT_LICENSE}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPackageFiles.cmake)
