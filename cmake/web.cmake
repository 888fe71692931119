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

# ket_web_page_program(TARGET): the link options of a program the page runs (ket's own and
# a show's published with ket-publish).
function(ket_web_page_program target)
  target_link_options(${target} PRIVATE
    # The driver's loop runs as written: the calls that wait (the dialog, a message box, the
    # next frame) unwind to the browser and resume where they were.
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    # The music engine never waits, so none of it needs the unwinding instrumentation.
    "-sASYNCIFY_REMOVE=['OpenMPT::*','openmpt::*','mpt::*']"
    -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=33554432
    # One factory, createKet, that makes a fresh instance each time: the page plays again in
    # place without fetching anything again.
    -sMODULARIZE -sEXPORT_NAME=createKet
    -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=['FS'] -sFORCE_FILESYSTEM
    -sEXIT_RUNTIME=0 --profiling-funcs)
endfunction()

# The page's own files in web/: the document, the modules of its script (index.html loads
# page.js, which imports the rest), its style sheet and its two pictures. A show published with
# ket-publish brings its own index.html and preview.png and takes the rest (cmake/publish.cmake).
set(KET_PAGE_FILES index.html page.js page_loading.mjs page_dialog.mjs page_fit.mjs page_show.mjs
                   page_audio.mjs style.css favicon.png preview.png)

# page_constants.mjs, the module of the numbers the script shares with the program, printed
# by a program compiled from the program's own headers and run under node.
set(KET_PAGE_CONSTANTS "${CMAKE_BINARY_DIR}/page-constants/page_constants.mjs")
add_executable(ket-page-constants "${CMAKE_SOURCE_DIR}/web/page_constants.cpp")
target_include_directories(ket-page-constants PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_compile_options(ket-page-constants PRIVATE ${KET_WARNINGS})
target_link_options(ket-page-constants PRIVATE -sNODERAWFS -sENVIRONMENT=node -sEXIT_RUNTIME=1)
add_custom_command(OUTPUT "${KET_PAGE_CONSTANTS}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/page-constants"
  COMMAND ${KET_NODE_COMMAND} $<TARGET_FILE:ket-page-constants> "${KET_PAGE_CONSTANTS}"
  DEPENDS ket-page-constants COMMENT "Writing the page's constants from the program's headers"
  VERBATIM)
# The sites are finished in other folders, which see the file through this target.
add_custom_target(ket-page-constants-module DEPENDS "${KET_PAGE_CONSTANTS}")

# ket_web_site(TARGET t PROGRAM p SITE dir PAGE dir MUSIC file REPORT file): finishes the
# static site in SITE once PROGRAM is linked into it (as ket.js and ket.wasm, the names the
# page loads): the page's files (KET_PAGE_FILES) from PAGE and its constants, the music (served
# as vorn.it, the name the page fetches), the full sizes the progress bar counts towards and
# the compressed copies (.gz, .br) the server sends, all written by web/site.mjs.
find_program(KET_NODE node REQUIRED)
set(KET_SITE_SCRIPT "${CMAKE_SOURCE_DIR}/web/site.mjs")
function(ket_web_site)
  cmake_parse_arguments(ARG "" "TARGET;PROGRAM;SITE;PAGE;MUSIC;REPORT" "" ${ARGN})
  set_target_properties(${ARG_PROGRAM} PROPERTIES OUTPUT_NAME ket SUFFIX ".js"
                                                  RUNTIME_OUTPUT_DIRECTORY "${ARG_SITE}")
  list(TRANSFORM KET_PAGE_FILES PREPEND "${ARG_PAGE}/" OUTPUT_VARIABLE page_sources)
  list(APPEND page_sources "${KET_PAGE_CONSTANTS}")
  add_custom_command(OUTPUT "${ARG_REPORT}"
    COMMAND ${KET_NODE} "${KET_SITE_SCRIPT}" "${ARG_SITE}" "${ARG_MUSIC}" "${ARG_REPORT}"
            ${page_sources}
    DEPENDS ${page_sources} ket-page-constants-module "${KET_SITE_SCRIPT}"
            "${CMAKE_SOURCE_DIR}/web/serve.mjs" "${ARG_MUSIC}" ${ARG_PROGRAM}
    COMMENT "Finishing the site: page files, sizes, compressed copies" VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${ARG_REPORT}" ${ARG_PROGRAM})
endfunction()
