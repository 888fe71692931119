# Build helpers shared by every folder. Folders are discovered, so adding a subsystem
# never means editing a file another subsystem owns.

include(${CMAKE_CURRENT_LIST_DIR}/deps.cmake)
find_package(PkgConfig REQUIRED)

find_package(Threads REQUIRED)
find_package(GTest QUIET)
find_package(benchmark QUIET)
# The machine's own libraries serve the desktop build only; the browser and Windows builds
# make their own.
if(NOT EMSCRIPTEN AND NOT WIN32)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  pkg_check_modules(OPENMPT QUIET IMPORTED_TARGET libopenmpt)
  pkg_check_modules(IMGUI QUIET IMPORTED_TARGET imgui)
  pkg_check_modules(PULSE QUIET IMPORTED_TARGET libpulse)
  pkg_check_modules(ALSA QUIET IMPORTED_TARGET alsa)
endif()
# Header-only and platform-neutral, so the browser build takes it from the machine too.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH)

# Every value the code stores as single precision must be rounded to single, whatever the
# optimisation level. GCC 12's straight-line (SLP) vectoriser can lose that rounding: it packs
# a pair of double expressions stored into adjacent floats and, once the pair is inlined into
# a reader of those floats, hands the reader the unrounded doubles (UnitNormal's cross
# product before its normalisation was one case). Compiling without that pass keeps every
# store exact; test_rounding_guard compares an unoptimised and an optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fno-tree-slp-vectorize>)
endif()

set(KET_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 warns of an overlapping memcpy inside libstdc++'s own string insert when
# "literal" + std::string&& is inlined: a false report (the ranges it names cannot meet),
# so that one warning is off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KET_WARNINGS -Wno-restrict)
endif()
if(KET_WERROR)
  list(APPEND KET_WARNINGS -Werror)
endif()

# Adds every direct child of DIR that holds a CMakeLists.txt, in name order.
function(ket_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# ket_header_view(TARGET ROOT OUT_VAR): a folder of the build tree that holds links to the
# headers of the current source folder alone, at their path relative to ROOT
# ("library/raster/raster.h"), and nothing else of the tree. A library publishes that folder
# instead of the whole of src/, so "show/driver.h" cannot be found from a library that does
# not link ket_show. A header added or removed re-runs the configuration.
function(ket_header_view target root out_var)
  set(view "${CMAKE_BINARY_DIR}/header-views/${target}")
  file(RELATIVE_PATH relative "${root}" "${CMAKE_CURRENT_SOURCE_DIR}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}/${relative}")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(file_name "${header}" NAME)
    file(CREATE_LINK "${header}" "${view}/${relative}/${file_name}" SYMBOLIC COPY_ON_ERROR)
  endforeach()
  set(${out_var} "${view}" PARENT_SCOPE)
endfunction()

# ket_library(NAME SOURCES... [DEPS targets...] [ROOT dir]
#             [INSTALL [EXPORT_NAME name] [HEADERS public headers...]]) : static library
# ket_NAME, headers included as "NAME/header.h" relative to ROOT (src/ unless given; e.g.
# "library/NAME/header.h"). An INSTALL library is part of the installed package: the
# library as ket::EXPORT_NAME (NAME unless given), its public HEADERS under include/ket/ at
# the same path relative to ROOT, and a pkg-config file ket-EXPORT_NAME.pc. The rest of its
# headers stay internal and are never installed.
function(ket_library name)
  cmake_parse_arguments(ARG "INSTALL" "ROOT;EXPORT_NAME" "SOURCES;DEPS;HEADERS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR}/src)
  endif()
  if(NOT ARG_EXPORT_NAME)
    set(ARG_EXPORT_NAME ${name})
  endif()
  add_library(ket_${name} STATIC ${ARG_SOURCES})
  # In the tree a library sees its own headers and, through DEPS, those of the libraries it
  # links, nothing more, so an include against the layering fails to compile (see
  # ket_header_view); installed, the one include/ket.
  ket_header_view(ket_${name} ${ARG_ROOT} view)
  target_include_directories(ket_${name} PUBLIC $<BUILD_INTERFACE:${view}>
                                                $<INSTALL_INTERFACE:${KET_INSTALL_INCLUDEDIR}>)
  target_compile_options(ket_${name} PRIVATE ${KET_WARNINGS})
  target_link_libraries(ket_${name} PUBLIC ${ARG_DEPS})
  if(ARG_INSTALL AND KET_INSTALL)
    ket_install_library(ket_${name} ${ARG_EXPORT_NAME} ${ARG_ROOT} "${ARG_HEADERS}" "${ARG_DEPS}")
  endif()
endfunction()

# ket_executable(NAME SOURCES... [DEPS ...] [INSTALL]) : a program in bin/; INSTALL puts it
# in the installed package too.
function(ket_executable name)
  cmake_parse_arguments(ARG "INSTALL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_INSTALL AND KET_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    # Each installed program gets a manual page (cmake/debian.cmake).
    set_property(GLOBAL APPEND PROPERTY KET_INSTALLED_PROGRAMS ${name})
  endif()
endfunction()

# ket_test(NAME SOURCES... [DEPS ...] [LABELS unit|peer|e2e] [TIMEOUT s]) : a GoogleTest
# program registered with CTest as one test.
function(ket_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # The effect library's tests also carry the label library, and the target library-tests
  # builds them alone (the tsan preset runs just these).
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/library/")
    list(APPEND ARG_LABELS library)
    set_property(GLOBAL APPEND PROPERTY KET_LIBRARY_TESTS ${name})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KET_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KET_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KET_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
