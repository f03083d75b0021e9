# Installs the data staged beside the programs (see Install.cmake), then links the
# programs into bin/. Runs at install time; DESTDIR is honoured.
set(dest "${CMAKE_INSTALL_PREFIX}/${ARDELON_INSTALL_SUBDIR}")
file(GLOB entries RELATIVE "${ARDELON_STAGE_DIR}" "${ARDELON_STAGE_DIR}/*")
foreach(name IN LISTS entries)
    set(path "${ARDELON_STAGE_DIR}/${name}")
    # Left behind by running the program from the build folder: settings, user files,
    # images and an exclusion list of an older version.
    if(name STREQUAL "localsave" OR name STREQUAL "iso" OR name MATCHES "^\\."
       OR name MATCHES "\\.(INI|ini|db3|lst|tmp|tmp~)$")
        continue()
    endif()
    if(IS_DIRECTORY "${path}")
        file(INSTALL "${path}" DESTINATION "${dest}" USE_SOURCE_PERMISSIONS)
        continue()
    endif()
    # Programs start with an ELF header or "#!": only ardelon and ardelon-cli are installed.
    file(READ "${path}" head LIMIT 4 HEX)
    if(head STREQUAL "7f454c46" OR head MATCHES "^2321")
        continue()
    endif()
    file(INSTALL "${path}" DESTINATION "${dest}")
endforeach()

set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(MAKE_DIRECTORY "${bindir}")
foreach(program ardelon ardelon-cli)
    if(EXISTS "$ENV{DESTDIR}${dest}/${program}")
        message(STATUS "Linking: ${bindir}/${program}")
        file(REMOVE "${bindir}/${program}")
        file(CREATE_LINK "../${ARDELON_INSTALL_SUBDIR}/${program}" "${bindir}/${program}" SYMBOLIC)
    endif()
endforeach()

# No write permission for anyone: the mark of an installed program folder.
file(CHMOD "$ENV{DESTDIR}${dest}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                      WORLD_READ WORLD_EXECUTE)
