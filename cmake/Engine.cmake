# The engine library `tarvo` (subsystems 1 to 11), the game's services and the
# `game` executable. Sources are collected per folder, so adding a file to a
# module needs no edit here.
#
# A translation unit whose name ends in "_nortti.cpp" is compiled without RTTI:
# node's V8 has none, so our subclasses of V8 classes with virtual functions
# (array-buffer allocator, platform, task) must not emit typeinfo for them.

set(TARVO_ENGINE_DIRS
  tarvo/platform
  tarvo/base
  tarvo/math
  tarvo/scripting
  tarvo/renderer
  tarvo/2d
  tarvo/editor-support
  tarvo/particle
  tarvo/network
  tarvo/audio
  extensions)

set(TARVO_ENGINE_SOURCES)
foreach(dir IN LISTS TARVO_ENGINE_DIRS)
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
  list(APPEND TARVO_ENGINE_SOURCES ${dir_sources})
endforeach()
# Only the Linux forms of the operating-system calls are built here.
list(FILTER TARVO_ENGINE_SOURCES EXCLUDE REGEX "/platform/(win32|windows)/")

function(tarvo_mark_nortti sources)
  foreach(src IN LISTS sources)
    if(src MATCHES "_nortti\\.cpp$")
      set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "-fno-rtti")
    endif()
  endforeach()
endfunction()
tarvo_mark_nortti("${TARVO_ENGINE_SOURCES}")

# The two skeletal-animation runtimes are libraries of their own: each needs
# nothing of the engine (tests/standalone links each one alone, so a
# reference into the engine fails that link). Their engine glue, in the
# runtime's engine/ folder, stays in the engine library. The DragonBones
# runtime reads its JSON with the one outside-JSON reader, itself a library
# of one file.
set(TARVO_SPINE_SOURCES)
set(TARVO_DRAGONBONES_SOURCES)
set(TARVO_JSONTEXT_SOURCES "${PROJECT_SOURCE_DIR}/tarvo/base/JsonText.cpp")
foreach(src IN LISTS TARVO_ENGINE_SOURCES)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
  if(rel MATCHES "^tarvo/editor-support/spine/" AND NOT rel MATCHES "/engine/")
    list(APPEND TARVO_SPINE_SOURCES "${src}")
  elseif(rel MATCHES "^tarvo/editor-support/dragonbones/" AND NOT rel MATCHES "/engine/")
    list(APPEND TARVO_DRAGONBONES_SOURCES "${src}")
  endif()
endforeach()
set(TARVO_RUNTIME_SOURCES ${TARVO_SPINE_SOURCES} ${TARVO_DRAGONBONES_SOURCES} ${TARVO_JSONTEXT_SOURCES})
list(REMOVE_ITEM TARVO_ENGINE_SOURCES ${TARVO_RUNTIME_SOURCES})

add_library(tarvo_jsontext STATIC ${TARVO_JSONTEXT_SOURCES})
target_include_directories(tarvo_jsontext PUBLIC "${PROJECT_SOURCE_DIR}/tarvo")
if(RapidJSON_FOUND AND RAPIDJSON_INCLUDE_DIRS)
  target_include_directories(tarvo_jsontext SYSTEM PUBLIC ${RAPIDJSON_INCLUDE_DIRS})
endif()
add_library(tarvo_spine STATIC ${TARVO_SPINE_SOURCES})
target_include_directories(tarvo_spine PUBLIC "${PROJECT_SOURCE_DIR}/tarvo")
add_library(tarvo_dragonbones STATIC ${TARVO_DRAGONBONES_SOURCES})
target_include_directories(tarvo_dragonbones PUBLIC "${PROJECT_SOURCE_DIR}/tarvo")
target_link_libraries(tarvo_dragonbones PUBLIC tarvo_jsontext)

# Include folders and outside libraries of an engine library.
function(tarvo_engine_usage target)
  target_include_directories(${target} PUBLIC
    "${PROJECT_SOURCE_DIR}"
    "${PROJECT_SOURCE_DIR}/tarvo"
    "${PROJECT_SOURCE_DIR}/extensions")
  target_link_libraries(${target} PUBLIC
    tarvo_spine tarvo_dragonbones tarvo_jsontext
    tarvo_v8
    Threads::Threads ZLIB::ZLIB PNG::PNG JPEG::JPEG TIFF::TIFF SQLite::SQLite3
    OpenGL::GL CURL::libcurl OpenSSL::Crypto OpenAL::OpenAL Freetype::Freetype
    PkgConfig::GLFW PkgConfig::GLEW PkgConfig::MINIZIP PkgConfig::WEBP
    PkgConfig::WEBSOCKETS PkgConfig::MPG123 PkgConfig::VORBISFILE
    PkgConfig::TINYXML2 PkgConfig::FONTCONFIG
    ${CMAKE_DL_LIBS})
  if(RapidJSON_FOUND AND RAPIDJSON_INCLUDE_DIRS)
    target_include_directories(${target} SYSTEM PUBLIC ${RAPIDJSON_INCLUDE_DIRS})
  endif()
endfunction()

add_library(tarvo STATIC ${TARVO_ENGINE_SOURCES})
tarvo_engine_usage(tarvo)

# The ThreadSanitizer build runs only the render flow's threaded tests
# (tests/CMakeLists.txt). They need the renderer and what it stands on, not
# the script bindings, the skeletal-animation runtimes or the network, so that
# build compiles only these folders into `tarvo_threaded` (a static library:
# the test program takes the members it references). A new reference from
# these folders into another one shows as an undefined symbol when linking
# tsan_scene: add that folder here.
if(TARVO_TSAN)
  set(TARVO_THREADED_PATTERN
    "^(tarvo/(platform|base|math|audio|renderer)/"
    "|tarvo/scripting/js-bindings/jswrapper/"
    "|tarvo/editor-support/middleware/)")
  string(JOIN "" TARVO_THREADED_PATTERN ${TARVO_THREADED_PATTERN})
  set(TARVO_THREADED_SOURCES)
  foreach(src IN LISTS TARVO_ENGINE_SOURCES)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
    if(rel MATCHES "${TARVO_THREADED_PATTERN}")
      list(APPEND TARVO_THREADED_SOURCES "${src}")
    endif()
  endforeach()
  add_library(tarvo_threaded STATIC ${TARVO_THREADED_SOURCES})
  tarvo_engine_usage(tarvo_threaded)
endif()

# The game's own native services and the application delegate.
file(GLOB_RECURSE TARVO_GAME_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/frameworks/runtime-src/classes/*.cpp"
  "${PROJECT_SOURCE_DIR}/frameworks/runtime-src/kits/*.cpp")
list(FILTER TARVO_GAME_SOURCES EXCLUDE REGEX "/classes/main\\.cpp$")
tarvo_mark_nortti("${TARVO_GAME_SOURCES}")
set(TARVO_GAME_MAIN "${PROJECT_SOURCE_DIR}/frameworks/runtime-src/classes/main.cpp")

if(TARVO_GAME_SOURCES)
  add_library(game_services STATIC ${TARVO_GAME_SOURCES})
  target_include_directories(game_services PUBLIC
    "${PROJECT_SOURCE_DIR}/frameworks/runtime-src/classes"
    "${PROJECT_SOURCE_DIR}/frameworks/runtime-src/kits")
  target_link_libraries(game_services PUBLIC tarvo)
endif()

if(EXISTS "${TARVO_GAME_MAIN}")
  add_executable(game "${TARVO_GAME_MAIN}")
  # The XXTEA functions are part of the executable's exported interface.
  target_link_options(game PRIVATE
    "LINKER:--undefined=xxtea_encrypt,--undefined=xxtea_decrypt"
    "LINKER:--export-dynamic-symbol=xxtea_encrypt,--export-dynamic-symbol=xxtea_decrypt")
  if(TARGET game_services)
    target_link_libraries(game PRIVATE game_services)
  else()
    target_link_libraries(game PRIVATE tarvo)
  endif()
endif()

# A game folder for players (scripts/package.sh): `game` at the top, V8's
# library in lib/ where the executable's RUNPATH ($ORIGIN/lib) finds it; the
# other libraries are the player's Debian packages (see the README).
if(TARGET game)
  install(TARGETS game RUNTIME DESTINATION .)
  install(FILES "${TARVO_V8_LIB}" DESTINATION lib)
endif()
