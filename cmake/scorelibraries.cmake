# pugixml and libzip, the libraries that read scores, for every build. Each is built here as a
# static library from Debian's sources, with its own build files, and offered under the names
# the system's packages give them (pugixml::pugixml, PkgConfig::LIBZIP): Debian ships no MinGW
# build of either, and its native libzip links the cryptography libraries it offers encrypted
# archives through, whose loading alone would cost every run of fxhost several times its own
# start-up. scripts/fetch-library-sources unpacks the sources; zlib is Debian's static build.
include(ExternalProject)

set(FX_DEBIAN_SOURCES "${PROJECT_SOURCE_DIR}/build/debian-sources"
    CACHE PATH "Where scripts/fetch-library-sources unpacks the libraries' Debian sources")
set(FX_SCORE_LIBRARIES "${CMAKE_BINARY_DIR}/debian-libraries")
# The folder an imported target names must exist when the build files are generated.
file(MAKE_DIRECTORY "${FX_SCORE_LIBRARIES}/include")

# The shared library would be one more to load at every start.
find_library(FX_STATIC_ZLIB NAMES libz.a REQUIRED)
find_path(FX_ZLIB_INCLUDE zlib.h REQUIRED)

# The libraries take the cross-compiler where there is one, and the host's compilers otherwise;
# natively they are built optimised and position-independent whatever the preset, without its
# sanitizers, as the system's libraries were.
if(CMAKE_TOOLCHAIN_FILE)
  set(fx_library_toolchain "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
else()
  set(fx_library_toolchain "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
endif()

# Builds the library NAME from its unpacked sources into FX_SCORE_LIBRARIES, with the options that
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
  message(STATUS "${name} ${version} from Debian's sources, built as a static library")
  ExternalProject_Add(debian_${name}
    SOURCE_DIR "${source}"
    PREFIX "${FX_SCORE_LIBRARIES}/${name}-${version}"
    INSTALL_DIR "${FX_SCORE_LIBRARIES}"
    CMAKE_ARGS ${fx_library_toolchain} -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF ${ARGN}
    BUILD_BYPRODUCTS "${FX_SCORE_LIBRARIES}/lib/${library}"
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()

fx_add_debian_library(pugixml libpugixml.a -DPUGIXML_BUILD_TESTS=OFF)
add_library(pugixml::pugixml STATIC IMPORTED GLOBAL)
set_target_properties(pugixml::pugixml PROPERTIES IMPORTED_LOCATION "${FX_SCORE_LIBRARIES}/lib/libpugixml.a"
                                                  INTERFACE_INCLUDE_DIRECTORIES "${FX_SCORE_LIBRARIES}/include")
add_dependencies(pugixml::pugixml debian_pugixml)
# The system's package, looked for where scores are read, would clash with the target above.
set(CMAKE_DISABLE_FIND_PACKAGE_pugixml TRUE)

# Scores need deflate alone: no other compression, no encryption, none of the tools or tests.
fx_add_debian_library(libzip libzip.a
  "-DZLIB_LIBRARY=${FX_STATIC_ZLIB}" "-DZLIB_INCLUDE_DIR=${FX_ZLIB_INCLUDE}"
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
  -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)
add_library(PkgConfig::LIBZIP STATIC IMPORTED GLOBAL)
# libzip's random numbers on Windows come from advapi32.
set(fx_libzip_needs "${FX_STATIC_ZLIB}")
if(WIN32)
  list(APPEND fx_libzip_needs advapi32)
endif()
set_target_properties(PkgConfig::LIBZIP PROPERTIES IMPORTED_LOCATION "${FX_SCORE_LIBRARIES}/lib/libzip.a"
                                                   INTERFACE_INCLUDE_DIRECTORIES "${FX_SCORE_LIBRARIES}/include"
                                                   INTERFACE_LINK_LIBRARIES "${fx_libzip_needs}")
add_dependencies(PkgConfig::LIBZIP debian_libzip)
