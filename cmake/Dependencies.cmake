# Every outside library comes from Debian packages (scripts/setup.sh installs
# them); V8 comes from Debian's libnode, unpacked into third_party/v8.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(OpenAL REQUIRED)
find_package(Freetype REQUIRED)
find_package(RapidJSON QUIET)

pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(WEBSOCKETS REQUIRED IMPORTED_TARGET libwebsockets)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

set(TARVO_V8_ROOT "${PROJECT_SOURCE_DIR}/third_party/v8/root" CACHE PATH "Unpacked libnode packages")
set(TARVO_V8_INCLUDE "${TARVO_V8_ROOT}/usr/include/node")
set(TARVO_V8_LIB "${TARVO_V8_ROOT}/usr/lib/x86_64-linux-gnu/libnode.so.108")
if(NOT EXISTS "${TARVO_V8_INCLUDE}/v8.h" OR NOT EXISTS "${TARVO_V8_LIB}")
  message(FATAL_ERROR "V8 headers or library missing under ${TARVO_V8_ROOT}: run scripts/setup.sh")
endif()
add_library(tarvo_v8 SHARED IMPORTED GLOBAL)
set_target_properties(tarvo_v8 PROPERTIES
  IMPORTED_LOCATION "${TARVO_V8_LIB}"
  IMPORTED_NO_SONAME FALSE)
# SYSTEM: warnings inside V8's headers are not ours to fix
target_include_directories(tarvo_v8 SYSTEM INTERFACE "${TARVO_V8_INCLUDE}")
# Node's V8 is built without pointer compression, which is also what its
# headers assume when V8_COMPRESS_POINTERS is not defined: nothing to add.
get_filename_component(TARVO_V8_LIBDIR "${TARVO_V8_LIB}" DIRECTORY)
# The build tree runs against the unpacked library; an installed game folder
# (see scripts/package.sh) carries it in lib/ beside the executable.
set(CMAKE_BUILD_RPATH "${TARVO_V8_LIBDIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/lib")

find_package(GTest QUIET)
find_package(benchmark QUIET)
