# Read by cpack when it makes the package, after the build folder's CPackConfig.cmake.
include("${CPACK_ARDELON_SOURCE_DIR}/cmake/PackageVersion.cmake")
ardelon_package_version("${CPACK_ARDELON_SOURCE_DIR}" "${CPACK_ARDELON_PROJECT_VERSION}" version)
set(CPACK_PACKAGE_VERSION "${version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${version}")

# `cpack -D CPACK_ARDELON_AS_BUILT=ON` packages the build folder as it stands. cpack would
# otherwise first build the folder's "all" target, which in a test run would build (or
# rebuild, after an edit) everything while other tests use it.
if(CPACK_ARDELON_AS_BUILT)
    # A package made to be checked: gzip makes it in a tenth of xz's time; dpkg reads both.
    set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
    set(CPACK_INSTALL_CMAKE_PROJECTS "")
    set(CPACK_INSTALL_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageInstallBuilt.cmake")
endif()
