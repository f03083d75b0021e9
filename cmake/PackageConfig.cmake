# Read by cpack when it makes the package, after the build folder's CPackConfig.cmake.
include("${CPACK_ARDELON_SOURCE_DIR}/cmake/PackageVersion.cmake")
ardelon_package_version("${CPACK_ARDELON_SOURCE_DIR}" "${CPACK_ARDELON_PROJECT_VERSION}" version)
set(CPACK_PACKAGE_VERSION "${version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${version}")

# `cpack -D CPACK_ARDELON_FOR_CHECKING=ON` makes a package only to be checked (the package
# test): gzip makes it in a tenth of xz's time, and dpkg reads both.
if(CPACK_ARDELON_FOR_CHECKING)
    set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
endif()
