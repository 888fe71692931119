# The browser build (emcmake cmake --preset web, or scripts/web): the show's libraries
# compiled to WebAssembly with Debian's emscripten, libopenmpt built from Debian's source
# package, and the page around them. Included from the top-level file when EMSCRIPTEN.

# libopenmpt from the Debian source package scripts/install-deps web unpacks, built once per
# machine and key outside the clone (cmake/deps.cmake) by the recipe the Windows build uses.
ket_source_dir(openmpt_source libopenmpt libopenmpt-dev)
ket_cached_dependency(openmpt_prefix libopenmpt-wasm SOURCE "${openmpt_source}"
  RECIPE "${CMAKE_SOURCE_DIR}/cmake/deps/libopenmpt" ARGS "-DCMAKE_CXX_FLAGS=-msimd128")

# CMake knows no whole-archive linking for emscripten; its linker takes GNU ld's flags.
# (Every program links musl's maths whole, see src/maths/CMakeLists.txt.)
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
    "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# WebAssembly SIMD (every current browser has it): the compiler vectorises the plain kernels
# where that gives the same results (integer loops, floating point in its written order),
# so the golden frames hold; the page tells a browser without it so in one line.
add_compile_options(-msimd128)

# The desktop build names libopenmpt by its pkg-config target; in the browser that target is
# the library built above, so every file that links it builds unchanged.
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_include_directories(PkgConfig::OPENMPT INTERFACE "${openmpt_prefix}/include")
target_link_libraries(PkgConfig::OPENMPT INTERFACE "${openmpt_prefix}/lib/libopenmpt.a")

# Node runs the command-line programs (the capture tool for the golden frames) with the real
# file system; the old runtime's fetch path does not work under node, hence the flag.
set(KET_NODE_COMMAND node --no-experimental-fetch)
