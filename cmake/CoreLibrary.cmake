# ardelon_add_core_library(<name> <sources>...)
#
# A subsystem's core: a static library of our own code without Qt, which the command line
# program, the GUI and the tests all build on. Nothing in it is moc'ed, and a Qt library
# linked to it stops the configure, so the seam between core and GUI cannot wear away.
function(ardelon_add_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC ardelon_options)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    # Checked once the folder is done, when every link of the library is known.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _ardelon_check_qt_free [[${name}]])")
endfunction()

function(_ardelon_check_qt_free name)
    get_target_property(libs ${name} LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
        if(lib MATCHES "^Qt[0-9]*::")
            message(FATAL_ERROR "${name} is a core library and must not link ${lib}")
        endif()
    endforeach()
endfunction()
