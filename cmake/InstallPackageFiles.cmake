# The files that name the version, written at install time so that they name the commit
# being installed (see PackageVersion.cmake), not the one of the last configure:
#   share/doc/ardelon/changelog.gz    a Debian changelog entry, compressed the way Debian
#                                     ships changelogs (gzip -9, no name or time stamp in
#                                     the header: two builds of one commit give the same bytes)
#   share/metainfo/<id>.metainfo.xml  the software centres' description, with this release
# Expects ARDELON_SOURCE_DIR, ARDELON_PROJECT_VERSION, ARDELON_MAINTAINER, ARDELON_APP_ID,
# ARDELON_HOMEPAGE, ARDELON_SCREENSHOT_URL, ARDELON_DEVELOPER_NAME and ARDELON_PROJECT_LICENSE;
# DESTDIR is honoured.
include("${CMAKE_CURRENT_LIST_DIR}/PackageVersion.cmake")
ardelon_package_version("${ARDELON_SOURCE_DIR}" "${ARDELON_PROJECT_VERSION}" version)
ardelon_package_date("${ARDELON_SOURCE_DIR}" date ARDELON_RELEASE_DATE)

if(version STREQUAL ARDELON_PROJECT_VERSION)
    set(distribution unstable)
    set(change "Release ${version}.")
else()
    # A snapshot between releases: Debian's word for an entry not meant for an archive.
    set(distribution UNRELEASED)
    string(REGEX REPLACE ".*\\.g" "" commit "${version}")
    set(change "Snapshot of commit ${commit}.")
endif()

set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/doc/ardelon")
file(MAKE_DIRECTORY "${dir}")
set(text "${dir}/changelog")
file(WRITE "${text}" "ardelon (${version}) ${distribution}; urgency=medium

  * ${change}

 -- ${ARDELON_MAINTAINER}  ${date}
")
find_program(ARDELON_GZIP gzip REQUIRED)
execute_process(COMMAND "${ARDELON_GZIP}" -9nf "${text}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${text}")
endif()
message(STATUS "Installing: ${text}.gz (${version})")

# The release entry: a snapshot is a development release of the version it leads to or
# follows, dated by its commit.
set(ARDELON_RELEASE_VERSION "${version}")
if(version STREQUAL ARDELON_PROJECT_VERSION)
    set(ARDELON_RELEASE_TYPE stable)
else()
    set(ARDELON_RELEASE_TYPE development)
endif()
file(READ "${ARDELON_SOURCE_DIR}/data/package/metainfo.xml.in" metainfo)
string(CONFIGURE "${metainfo}" metainfo @ONLY)
set(metainfo_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/metainfo/${ARDELON_APP_ID}.metainfo.xml")
message(STATUS "Installing: ${metainfo_file}")
file(WRITE "${metainfo_file}" "${metainfo}")
