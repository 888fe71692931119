# The browser build (emcmake cmake --preset web, or scripts/web): the show's libraries
# compiled to WebAssembly with Debian's emscripten, libopenmpt built from Debian's source
# package, and the page around them. Included from the top-level file when EMSCRIPTEN.

set(KET_OPENMPT_SOURCE "${CMAKE_SOURCE_DIR}/build-web/deps/libopenmpt-0.6.9"
    CACHE PATH "Unpacked libopenmpt Debian source (scripts/install-deps web fetches it)")
if(NOT EXISTS "${KET_OPENMPT_SOURCE}/Makefile.am")
  message(FATAL_ERROR "No libopenmpt source at ${KET_OPENMPT_SOURCE}: run scripts/install-deps web")
endif()

# The library's own list of sources, read from its automake file so the build follows the
# Debian version exactly: the common code, the sound library and the four API files.
file(STRINGS "${KET_OPENMPT_SOURCE}/Makefile.am" openmpt_lines
     REGEX "^(MPT_FILES_(COMMON|SOUNDLIB|SOUNDDSP)|libopenmpt_la_SOURCES) \\+= .*\\.cpp$")
set(openmpt_sources "")
foreach(line IN LISTS openmpt_lines)
  string(REGEX REPLACE "^.* \\+= " "" file "${line}")
  list(APPEND openmpt_sources "${KET_OPENMPT_SOURCE}/${file}")
endforeach()
list(LENGTH openmpt_sources openmpt_count)
if(openmpt_count LESS 100)
  message(FATAL_ERROR "libopenmpt: found only ${openmpt_count} sources in Makefile.am")
endif()

# WebAssembly SIMD (every current browser has it): the compiler vectorises the plain kernels
# where that gives the same results (integer loops, floating point in its written order),
# so the golden frames hold; the page tells a browser without it so in one line.
add_compile_options(-msimd128)

add_library(ket_openmpt STATIC ${openmpt_sources})
# Only what an Impulse Tracker module needs: none of the external decoders (MP3, Vorbis,
# FLAC or Opus samples, zlib archives), so nothing beyond the library's own sources. (Its
# switch to drop the built-in effect plugins does not build in library mode.)
target_compile_definitions(ket_openmpt PRIVATE LIBOPENMPT_BUILD)
target_include_directories(ket_openmpt
  PRIVATE "${KET_OPENMPT_SOURCE}/src" "${KET_OPENMPT_SOURCE}/common"
          "${KET_OPENMPT_SOURCE}/build/svn_version"
  PUBLIC "${KET_OPENMPT_SOURCE}")
set_target_properties(ket_openmpt PROPERTIES CXX_STANDARD 17)
target_compile_options(ket_openmpt PRIVATE -w -O2)

# The desktop build names libopenmpt by its pkg-config target; in the browser that target is
# the library built above, so every file that links it builds unchanged.
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_link_libraries(PkgConfig::OPENMPT INTERFACE ket_openmpt)

# Node runs the command-line programs (the capture tool for the golden frames) with the real
# file system; the old runtime's fetch path does not work under node, hence the flag.
set(KET_NODE_COMMAND node --no-experimental-fetch)
