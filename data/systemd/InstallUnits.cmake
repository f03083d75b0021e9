# Writes the systemd user units for the prefix being installed to; DESTDIR is honoured.
# Also run directly (cmake -DCMAKE_INSTALL_PREFIX=... -DARDELON_UNIT_DIR=...
# -DARDELON_UNIT_SOURCE=... -P InstallUnits.cmake).
if(IS_ABSOLUTE "${ARDELON_UNIT_DIR}")
    set(unit_dir "$ENV{DESTDIR}${ARDELON_UNIT_DIR}")
else()
    set(unit_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ARDELON_UNIT_DIR}")
endif()
# The program's path as one word of a unit file: quoted, with systemd's escapes for the
# characters that mean something there, so a prefix with blanks or a '%' still names it.
set(cli "${CMAKE_INSTALL_PREFIX}/bin/ardelon-cli")
string(REPLACE "\\" "\\\\" cli "${cli}")
string(REPLACE "\"" "\\\"" cli "${cli}")
string(REPLACE "%" "%%" cli "${cli}")
set(ARDELON_CLI_UNIT "\"${cli}\"")
file(MAKE_DIRECTORY "${unit_dir}")
message(STATUS "Installing: ${unit_dir}/ardelon-sync@.service")
configure_file("${ARDELON_UNIT_SOURCE}/ardelon-sync@.service.in" "${unit_dir}/ardelon-sync@.service" @ONLY)
message(STATUS "Installing: ${unit_dir}/ardelon-sync@.timer")
configure_file("${ARDELON_UNIT_SOURCE}/ardelon-sync@.timer" "${unit_dir}/ardelon-sync@.timer" COPYONLY)
