# ket_add_show: a show of one's own on ket's library, from one list. Installed in ket's CMake
# package (find_package(ket) includes it), so a show project holds nothing but its own
# sources and this one call:
#
#   ket_add_show(NAME SOURCES files... MUSIC file [TRACKS file])
#
# Contract:
#  * Makes the program NAME from SOURCES and ket's entry (show_main.cpp beside this file),
#    linked with every library of ket a scene may call and the show's program
#    (showprogram/show_program.h): the sources define ket::DescribeShow(). The same program
#    is the show's capture: `NAME --capture` takes ket-capture's options.
#  * MUSIC is the show's module, a file of the project or the output of one of its custom
#    commands. It is copied beside the program when it is built and installed into
#    share/NAME with the program in bin/; the program finds it there by file name
#    (common/version.h, FindShowDataFile), so no path of the build is compiled in and both
#    trees may move.
#  * TRACKS is the show's sync tracks file (library/track/track.h), baked in at configure
#    time (a saved change configures again): the sources include "ket-show-tracks.h" and call
#    ket_show::Track("group:name", frame.Position). Without it every track is 0.
#  * On Linux also makes NAME-module, the same sources as a shared module that ket-studio
#    loads and, when a source or the tracks file is saved, rebuilds and swaps in while the
#    show runs (show/show_module.h; its entry gives DescribeShow()'s operations), and
#    BUILD/NAME.ket-show, which tells the studio where the module, its target, the build,
#    the music, the tracks file and the sources are (`ket-studio PROJECT-DIR`).
#  * A single-configuration build without a build type is made Release: a show's scenes
#    compiled unoptimised would not keep up with the music.
#  * Writes BUILD/NAME-show.cmake, the same list for ket-publish (its name, sources, music
#    and tracks file), which builds the show for the browser and for Windows.
#  * Returns nothing; NAME is an ordinary executable target the project may add to.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(KET_SHOW_MAIN "${CMAKE_CURRENT_LIST_DIR}/show_main.cpp")
set(_ket_show_templates "${CMAKE_CURRENT_LIST_DIR}")

# ket_show_tracks(TARGET NAME TRACKS-FILE): bakes the show NAME's tracks file (none when
# empty) into TARGET as ket_show::Tracks() and gives it "ket-show-tracks.h". ket-publish's
# builds call it too (publish.cmake), so every build of a show plays the same values.
function(ket_show_tracks target name tracks)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/ket-show-${name}")
  set(KET_SHOW_NAME ${name})
  set(KET_SHOW_TRACKS_TEXT "")
  set(KET_SHOW_TRACKS_FILE "(no tracks file)")
  if(tracks)
    file(READ "${tracks}" KET_SHOW_TRACKS_TEXT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tracks}")
    get_filename_component(KET_SHOW_TRACKS_FILE "${tracks}" NAME)
  endif()
  configure_file("${_ket_show_templates}/ket_show_tracks.cpp.in" "${generated}/tracks.cpp" @ONLY)
  configure_file("${_ket_show_templates}/ket-show-tracks.h" "${generated}/ket-show-tracks.h"
                 COPYONLY)
  target_sources(${target} PRIVATE "${generated}/tracks.cpp")
  target_include_directories(${target} PRIVATE "${generated}")
endfunction()

function(ket_add_show name)
  cmake_parse_arguments(ARG "" "MUSIC;TRACKS" "SOURCES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES OR NOT ARG_MUSIC)
    message(FATAL_ERROR
            "ket_add_show(${name}): usage ket_add_show(NAME SOURCES files... MUSIC file [TRACKS file])")
  endif()
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT multi AND NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "The build type (ket_add_show's default)" FORCE)
    message(STATUS "${name}: no build type given, building Release")
  endif()

  add_executable(${name} ${ARG_SOURCES} "${KET_SHOW_MAIN}")
  get_filename_component(music_name "${ARG_MUSIC}" NAME)
  target_compile_definitions(${name} PRIVATE KET_SHOW_NAME="${name}"
                                             KET_SHOW_MUSIC="${music_name}")
  target_compile_features(${name} PRIVATE cxx_std_20)
  # Every library a scene may call; the studio's module sees their headers only.
  set(libraries ket::showprogram ket::raster ket::raytracer ket::image ket::gridfx ket::track
                ket::effects)
  target_link_libraries(${name} PRIVATE ${libraries})
  set(tracks "")
  if(ARG_TRACKS)
    cmake_path(ABSOLUTE_PATH ARG_TRACKS BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE tracks)
  endif()
  ket_show_tracks(${name} ${name} "${tracks}")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # A window program, started from Explorer without a console of its own.
    target_link_options(${name} PRIVATE -mwindows)
  endif()

  cmake_path(ABSOLUTE_PATH ARG_MUSIC BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             OUTPUT_VARIABLE music)
  add_custom_target(${name}-data DEPENDS "${music}")
  add_dependencies(${name} ${name}-data)
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${music}"
                             "$<TARGET_FILE_DIR:${name}>/${music_name}"
                     VERBATIM)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${music}" DESTINATION ${CMAKE_INSTALL_DATADIR}/${name})

  # The same list for ket-publish, which builds the show for the browser and for Windows
  # from ket's own sources (cmake/publish.cmake in the installed sources).
  set(sources "")
  foreach(file IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE path)
    list(APPEND sources "${path}")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/${name}-show.cmake"
       "# Written by ket_add_show for ket-publish.\n"
       "set(KET_SHOW_NAME \"${name}\")\n"
       "set(KET_SHOW_SOURCES \"${sources}\")\n"
       "set(KET_SHOW_INCLUDES \"${CMAKE_CURRENT_SOURCE_DIR}\")\n"
       "set(KET_SHOW_MUSIC \"${music}\")\n"
       "set(KET_SHOW_MUSIC_NAME \"${music_name}\")\n"
       "set(KET_SHOW_TRACKS \"${tracks}\")\n")

  if(WIN32 OR EMSCRIPTEN)
    return()
  endif()
  # The studio's module: the same sources, with ket's code left to the studio that loads it
  # (one copy of the process-wide screen and show state), so it takes the headers only.
  add_library(${name}-module MODULE ${ARG_SOURCES} "${_ket_show_templates}/show_module_entry.cpp")
  target_compile_features(${name}-module PRIVATE cxx_std_20)
  foreach(library IN LISTS libraries)
    target_include_directories(${name}-module PRIVATE
                               $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  ket_show_tracks(${name}-module ${name} "${tracks}")
  set_target_properties(${name}-module PROPERTIES PREFIX "" OUTPUT_NAME ${name}-module)
  target_compile_definitions(${name}-module PRIVATE KET_SHOW_NAME="${name}")
  add_dependencies(${name}-module ${name}-data)
  set(watched "")
  foreach(path IN LISTS sources tracks)
    string(APPEND watched "source=${path}\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/${name}.ket-show" CONTENT
       "name=${name}\nmodule=$<TARGET_FILE:${name}-module>\ntarget=${name}-module\nbuild=${CMAKE_BINARY_DIR}\nmusic=${music}\ntracks=${tracks}\n${watched}")
endfunction()
