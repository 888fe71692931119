# ket_add_show(NAME SOURCES file... OPERATIONS function HEADER file MUSIC file
#              [TRACKS file] [LIBRARIES target...] [DEPENDS target...])
#
# A show of its own from one list of sources, for a project that found ket with
# find_package(ket):
#  * NAME, the program: the start dialog and the show full screen, or `NAME --capture ...`
#    with ket-capture's options (a video is NAME.mp4 by default);
#  * NAME-module, the same scenes as a shared module that ket-studio loads and, when a source
#    is saved, rebuilds and swaps in while the show runs (Linux);
#  * NAME.ket-show in the build folder, which tells ket-studio where the module, the music,
#    the sources and the build are: `ket-studio PROJECT-DIR` finds it in PROJECT-DIR/build.
# OPERATIONS names the function (declared in HEADER) that gives the show's ShowOperations.
# MUSIC is the module file the show plays; the program looks for a file of its name beside
# itself, then in share/NAME/ of its install, then in the working directory, so no path of
# the build is compiled in. LIBRARIES are the ket targets the scenes call (the program links
# them and the capture's; the module leaves them to the studio that loads it). DEPENDS are
# targets that make the music. TRACKS is the show's sync tracks file (library/track/track.h),
# baked in at build time: the scenes include "ket-show-tracks.h" and call
# ket_show::Track("group:name", frame.Position); the program, its capture and the studio's
# module use the same values, and a saved change of the file rebuilds and reloads the module
# like a change of a source. Without a build type the scenes build optimised (Release).
function(ket_add_show name)
  cmake_parse_arguments(ARG "" "OPERATIONS;HEADER;MUSIC;TRACKS" "SOURCES;LIBRARIES;DEPENDS"
                        ${ARGN})
  foreach(required SOURCES OPERATIONS HEADER MUSIC)
    if(NOT ARG_${required})
      message(FATAL_ERROR "ket_add_show(${name}): ${required} is missing")
    endif()
  endforeach()
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT multi AND NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "The build type" FORCE)
  endif()
  get_filename_component(header "${ARG_HEADER}" ABSOLUTE)
  get_filename_component(music_name "${ARG_MUSIC}" NAME)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/ket-show-${name})
  set(KET_SHOW_NAME ${name})
  set(KET_SHOW_HEADER ${header})
  set(KET_SHOW_OPERATIONS ${ARG_OPERATIONS})
  set(KET_SHOW_MUSIC_NAME ${music_name})
  configure_file(${_ket_show_templates}/ket_show_main.cpp.in ${generated}/main.cpp @ONLY)
  configure_file(${_ket_show_templates}/ket_show_entry.cpp.in ${generated}/entry.cpp @ONLY)
  set(KET_SHOW_TRACKS_TEXT "")
  set(KET_SHOW_TRACKS_FILE "(no tracks file)")
  set(tracks_source "")
  if(ARG_TRACKS)
    get_filename_component(tracks_source "${ARG_TRACKS}" ABSOLUTE)
    # Read at configure time, and the build configures again whenever the file changes.
    file(READ "${tracks_source}" KET_SHOW_TRACKS_TEXT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tracks_source}")
    get_filename_component(KET_SHOW_TRACKS_FILE "${tracks_source}" NAME)
  endif()
  configure_file(${_ket_show_templates}/ket_show_tracks.cpp.in ${generated}/tracks.cpp @ONLY)
  configure_file(${_ket_show_templates}/ket-show-tracks.h ${generated}/ket-show-tracks.h COPYONLY)

  add_executable(${name} ${ARG_SOURCES} ${generated}/main.cpp ${generated}/tracks.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ket::track ket::show ket::platform_sdl
                                        ket::capture)
  target_include_directories(${name} PRIVATE ${generated})

  add_library(${name}-module MODULE ${ARG_SOURCES} ${generated}/entry.cpp ${generated}/tracks.cpp)
  target_include_directories(${name}-module PRIVATE ${generated})
  # Headers only: the code of ket's libraries is the studio's, one copy for the process.
  foreach(library IN LISTS ARG_LIBRARIES ITEMS ket::track ket::show ket::capture)
    target_include_directories(${name}-module PRIVATE
                               $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  set_target_properties(${name}-module PROPERTIES PREFIX "" OUTPUT_NAME ${name}-module)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
    add_dependencies(${name}-module ${ARG_DEPENDS})
  endif()

  set(sources "")
  foreach(source IN LISTS ARG_SOURCES ARG_HEADER tracks_source)
    get_filename_component(path "${source}" ABSOLUTE)
    string(APPEND sources "source=${path}\n")
  endforeach()
  get_filename_component(music "${ARG_MUSIC}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${name}.ket-show CONTENT
       "name=${name}\nmodule=$<TARGET_FILE:${name}-module>\ntarget=${name}-module\nbuild=${CMAKE_BINARY_DIR}\nmusic=${music}\ntracks=${tracks_source}\n${sources}")
endfunction()

set(_ket_show_templates ${CMAKE_CURRENT_LIST_DIR})
