# The Windows build (cmake --preset windows, or scripts/windows): the show and its tools
# cross-compiled by mingw-w64 into static .exe files that need only Windows's own DLLs.
# SDL2 and libopenmpt are built from Debian's source packages, the versions the Linux build
# links, once per machine (cmake/deps.cmake). The start dialog is Windows' own, so Dear ImGui
# (the Linux dialog's) is not needed here. Included from the top-level file
# before cmake/ket.cmake, which then finds these in place of the machine's libraries.
include(${CMAKE_CURRENT_LIST_DIR}/deps.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)

ket_source_dir(KET_SDL2_SOURCE libsdl2 libsdl2-dev)
ket_source_dir(KET_OPENMPT_SOURCE_DIR libopenmpt libopenmpt-dev)

ket_cached_dependency(sdl2_prefix sdl2 SOURCE "${KET_SDL2_SOURCE}"
  ARGS -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF)
ket_cached_dependency(openmpt_prefix libopenmpt SOURCE "${KET_OPENMPT_SOURCE_DIR}"
  RECIPE "${CMAKE_SOURCE_DIR}/cmake/deps/libopenmpt")

list(APPEND CMAKE_FIND_ROOT_PATH "${sdl2_prefix}")
set(SDL2_DIR "${sdl2_prefix}/lib/cmake/SDL2")
find_package(SDL2 REQUIRED CONFIG)

# The names the desktop build's pkg-config targets have, so every folder builds unchanged.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
# Our programs start at main(): no SDL2main, and SDL told so before it initialises.
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_include_directories(PkgConfig::OPENMPT INTERFACE "${openmpt_prefix}/include")
target_link_libraries(PkgConfig::OPENMPT INTERFACE "${openmpt_prefix}/lib/libopenmpt.a" ole32
                                                   rpcrt4)
set(SDL2_FOUND TRUE)
set(OPENMPT_FOUND TRUE)

# Each .exe carries the C++ and GCC runtimes and winpthread inside: nothing to install.
add_link_options(-static -static-libgcc -static-libstdc++)

# ket_windows_gui(TARGET): a window program, started from Explorer without a console
# window; it declares itself DPI-aware and attaches to the console it was started from for
# its text (see src/platform/sdl/windows.rc and common/console.h).
function(ket_windows_gui target)
  target_link_options(${target} PRIVATE -mwindows)
  set(rc "${CMAKE_SOURCE_DIR}/src/platform/sdl/windows.rc")
  target_sources(${target} PRIVATE "${rc}")
  # The manifest lies beside the script; C++ include folders (header views) never hold it.
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES INCLUDE_DIRECTORIES
                              "${CMAKE_SOURCE_DIR}/src/platform/sdl")
endfunction()
