# `cmake --install build [--prefix P]` lays the program out as
#   P/lib/ardelon/        ardelon, ardelon-cli and everything staged beside them in bin/
#   P/bin/ardelon, P/bin/ardelon-cli   relative symbolic links into lib/ardelon/
#   P/share/applications/ardelon.desktop, P/share/icons/hicolor/.../ardelon.{svg,png}
# so "beside the program" still holds: the programs find their data through
# /proc/self/exe, which names the file behind the link. The installed folder is left
# without write permission for anyone, which tells the programs to keep settings and the
# user's files in the XDG folders, also under a prefix the user owns (~/.local).

set(ARDELON_INSTALL_SUBDIR lib/ardelon)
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
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.desktop DESTINATION share/applications)
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${ARDELON_DESKTOP_DIR}/ardelon.png DESTINATION share/icons/hicolor/64x64/apps)
