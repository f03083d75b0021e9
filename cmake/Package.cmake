# `cpack` in a build folder makes the Debian package `ardelon` of exactly what the install
# rules install (cmake/Install.cmake and the install() calls of the subsystems), so files
# that later rules add reach the package without touching this file. scripts/package makes
# it from a Release build; the package test from the build folder as it stands.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardelon)
set(CPACK_PACKAGE_VENDOR "${ARDELON_DEVELOPER_NAME}")
set(CPACK_PACKAGE_CONTACT "${ARDELON_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped programs: the debugging symbols of a RelWithDebInfo build are most of its size.
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare personal POIs for VW-group navigation units")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Ardelon prepares points of interest for the navigation units of VW-group
cars: the RNS 510 and the MIB family (Discover Media, Discover Pro and their
Škoda and SEAT twins). It keeps custom-POI databases, fills their categories
from GPX, KML, ASC, OV2, CSV, XLSX and ODS files and OpenStreetMap extracts
with a preview on a map, writes the SD-card packages the units import with
the checksum files they verify, and edits the POI categories of an RNS 510
map DVD copied to disk before building and burning a new DVD image.
.
The command-line program ardelon-cli does the same from a terminal.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARDELON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ARDELON_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The libraries come from the programs themselves (dpkg-shlibdeps); Qt WebEngine's entry
# there also brings the helper process and the Chromium resources the map page needs.
# Added by hand is what the programs start or load at run time, which no linker records:
# the image and burn tools, and for the window the Qt platform plugins, which Qt's
# libraries only recommend.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(ARDELON_PACKAGE_DEPENDS genisoimage growisofs)
if(TARGET ardelon)
    list(APPEND ARDELON_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
list(JOIN ARDELON_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# `osmium sort` readies an unsorted extract for reading; jq takes the JSON lines apart.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "osmium-tool")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jq")

# Debian's shape for what the install rules installed: compressed manual pages, data
# files not executable.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackagePrepare.cmake")
# The version is decided when the package is made (cmake/PackageConfig.cmake), from the
# commit then checked out.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageConfig.cmake")
set(CPACK_ARDELON_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_ARDELON_PROJECT_VERSION "${PROJECT_VERSION}")
include(CPack)
