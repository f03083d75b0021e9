# Run by cpack between the install and the making of the package, on the staged tree
# (CPACK_TEMPORARY_INSTALL_DIRECTORY): brings whatever the install rules installed into the
# shape Debian packages have, so that rules added later need no packaging changes.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
message(STATUS "Preparing ${root}")

# Manual pages are compressed with gzip -9, without name or time stamp in the header.
find_program(ARDELON_GZIP gzip REQUIRED)
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/*/share/man/*")
foreach(page IN LISTS pages)
    if(page MATCHES "\\.[0-9][a-z]*$" AND NOT IS_SYMLINK "${page}")
        execute_process(COMMAND "${ARDELON_GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "gzip failed on ${page}")
        endif()
    endif()
endforeach()

# Only programs are executable: npm packages ship some style sheets and scripts with the
# execute bits set, and the staging copies keep them.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
foreach(path IN LISTS files)
    if(IS_SYMLINK "${path}")
        continue()
    endif()
    file(READ "${path}" head LIMIT 4 HEX)
    if(NOT head STREQUAL "7f454c46" AND NOT head MATCHES "^2321")
        file(CHMOD "${path}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
