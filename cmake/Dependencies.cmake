# Every library and program Ardelon builds or tests with, found in one place. The Debian
# packages that provide them are the list in scripts/setup; the package is named beside
# each find, so the two lists can be kept in step. A missing library stops the configure
# here instead of leaving a subsystem out.
#
# Not found here, because nothing in the build calls them: build-essential, cmake,
# ninja-build (the tool chain), libgl-dev (pulled in by Qt's own config), clang,
# libclang-rt-14-dev and llvm (the sanitizer build picks clang by name), xvfb, xauth and
# chromium (the screenshot programs and the browser tests look for them at run time),
# fonts-dejavu-core, qt6-translations-l10n, growisofs (the burn step runs it, and mkisofs,
# by name), bash-completion, man-db, groff-base, systemd,
# dpkg-dev, lintian, appstream and desktop-file-utils (packaging checks, run by scripts).

find_package(PkgConfig REQUIRED)                                  # pkg-config
find_package(Threads REQUIRED)

# Core libraries.
find_package(SQLite3 REQUIRED)                                    # libsqlite3-dev
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8) # libpcre2-dev
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET GLOBAL spng)      # libspng-dev
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)  # libzip-dev
find_package(EXPAT REQUIRED)                                      # libexpat1-dev
find_package(ZLIB REQUIRED)                                       # zlib1g-dev
find_package(BZip2 REQUIRED)                                      # libbz2-dev
find_package(OpenSSL REQUIRED COMPONENTS Crypto)                  # libssl-dev
find_package(CURL REQUIRED)                                       # libcurl4-openssl-dev
find_package(nlohmann_json 3 CONFIG REQUIRED)                     # nlohmann-json3-dev
find_package(CLI11 CONFIG REQUIRED)                               # libcli11-dev
find_package(pugixml CONFIG REQUIRED)                             # libpugixml-dev
find_package(tomlplusplus CONFIG REQUIRED)                        # libtomlplusplus-dev
find_package(GEOS CONFIG REQUIRED)                                # libgeos-dev

# libcsv-dev ships no pkg-config or CMake file: an imported target of our own, so its
# header is a system header like every other library's.
find_path(LIBCSV_INCLUDE_DIR csv.h REQUIRED)                      # libcsv-dev
find_library(LIBCSV_LIBRARY csv REQUIRED)
add_library(ardelon::csv UNKNOWN IMPORTED GLOBAL)
set_target_properties(ardelon::csv PROPERTIES IMPORTED_LOCATION ${LIBCSV_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${LIBCSV_INCLUDE_DIR})

# libosmium and protozero are headers only, without a CMake file Debian installs.
find_path(OSMIUM_INCLUDE_DIR osmium/osm.hpp REQUIRED)             # libosmium2-dev
find_path(PROTOZERO_INCLUDE_DIR protozero/pbf_reader.hpp REQUIRED) # libprotozero-dev
add_library(ardelon::osmium INTERFACE IMPORTED GLOBAL)
set_target_properties(ardelon::osmium PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${OSMIUM_INCLUDE_DIR};${PROTOZERO_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;EXPAT::EXPAT;Threads::Threads")

# Build tools.
find_program(MSGFMT msgfmt REQUIRED)                              # gettext

if(ARDELON_BUILD_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)   # qt6-base-dev
    # Without the web engine the program still builds; its map views stay empty.
    find_package(Qt6 QUIET COMPONENTS WebEngineWidgets)           # qt6-webengine-dev
endif()

if(ARDELON_BUILD_TESTS)
    find_package(GTest REQUIRED)                                  # libgtest-dev, libgmock-dev
    # Programs some tests compare against or run; the tests that need one skip without it.
    find_program(ARDELON_GPSBABEL gpsbabel)                       # gpsbabel
    find_program(ARDELON_OSMIUM osmium)                           # osmium-tool
    find_program(ARDELON_MKISOFS mkisofs)                         # genisoimage
    find_program(ARDELON_ISOINFO isoinfo)                         # genisoimage
    find_program(NODE_EXECUTABLE node)                            # nodejs, npm
    foreach(program ARDELON_GPSBABEL ARDELON_OSMIUM ARDELON_MKISOFS ARDELON_ISOINFO NODE_EXECUTABLE)
        if(NOT ${program})
            set(${program} "")
        endif()
    endforeach()
endif()
