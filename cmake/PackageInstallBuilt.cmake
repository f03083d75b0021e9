# Installs the build folder into cpack's staging folder as the build's own install would
# when cpack drives it (see PackageConfig.cmake): under the package's prefix, stripped.
set(CMAKE_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CMAKE_INSTALL_DO_STRIP "${CPACK_STRIP_FILES}")
include("${CPACK_ARDELON_BINARY_DIR}/cmake_install.cmake")
