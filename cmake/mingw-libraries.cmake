# pugixml and libzip for the Windows cross-build. Debian ships no MinGW build of either, so each is
# built here as a static library from Debian's sources, with its own build files, and offered
# under the name the system's packages give it natively (pugixml::pugixml, PkgConfig::LIBZIP).
# scripts/fetch-win32-sources unpacks the sources; zlib is Debian's static MinGW build.
include(ExternalProject)

set(FX_DEBIAN_SOURCES "${PROJECT_SOURCE_DIR}/build/debian-sources"
    CACHE PATH "Where scripts/fetch-win32-sources unpacks the libraries' Debian sources")
set(FX_MINGW_LIBRARIES "${CMAKE_BINARY_DIR}/debian-libraries")
# The folder an imported target names must exist when the build files are generated.
file(MAKE_DIRECTORY "${FX_MINGW_LIBRARIES}/include")

# The import library would make the programs need zlib1.dll.
find_library(FX_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(FX_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

# Builds the library NAME from its unpacked sources into FX_MINGW_LIBRARIES, with the options that
# follow. Each version is built in a folder of its own, so that sources fetched anew (whose files
# keep the dates of their tarball) never meet objects of the old ones.
function(fx_add_debian_library name library)
  set(source "${FX_DEBIAN_SOURCES}/${name}")
  if(NOT EXISTS "${source}/.pinned")
    message(FATAL_ERROR "The sources of ${name} are not in ${FX_DEBIAN_SOURCES}: run scripts/install-deps")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}/.pinned")
  file(STRINGS "${source}/.pinned" pin LIMIT_COUNT 1)
  string(REPLACE " " ";" pin "${pin}")
  list(GET pin 1 version)
  message(STATUS "${name} ${version} from Debian's sources, built for Windows")
  ExternalProject_Add(debian_${name}
    SOURCE_DIR "${source}"
    PREFIX "${FX_MINGW_LIBRARIES}/${name}-${version}"
    INSTALL_DIR "${FX_MINGW_LIBRARIES}"
    CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF ${ARGN}
    BUILD_BYPRODUCTS "${FX_MINGW_LIBRARIES}/lib/${library}"
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()

fx_add_debian_library(pugixml libpugixml.a -DPUGIXML_BUILD_TESTS=OFF)
add_library(pugixml::pugixml STATIC IMPORTED GLOBAL)
set_target_properties(pugixml::pugixml PROPERTIES IMPORTED_LOCATION "${FX_MINGW_LIBRARIES}/lib/libpugixml.a"
                                                  INTERFACE_INCLUDE_DIRECTORIES "${FX_MINGW_LIBRARIES}/include")
add_dependencies(pugixml::pugixml debian_pugixml)

# Scores need deflate alone: no other compression, no encryption, none of the tools or tests.
fx_add_debian_library(libzip libzip.a
  "-DZLIB_LIBRARY=${FX_MINGW_ZLIB}" "-DZLIB_INCLUDE_DIR=${FX_MINGW_ZLIB_INCLUDE}"
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
  -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
add_library(PkgConfig::LIBZIP STATIC IMPORTED GLOBAL)
# libzip's random numbers on Windows come from advapi32.
set_target_properties(PkgConfig::LIBZIP PROPERTIES IMPORTED_LOCATION "${FX_MINGW_LIBRARIES}/lib/libzip.a"
                                                   INTERFACE_INCLUDE_DIRECTORIES "${FX_MINGW_LIBRARIES}/include"
                                                   INTERFACE_LINK_LIBRARIES "${FX_MINGW_ZLIB};advapi32")
add_dependencies(PkgConfig::LIBZIP debian_libzip)
