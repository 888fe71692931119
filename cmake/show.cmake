# ket_add_show: a show of one's own on ket's library, from one list. Installed in ket's CMake
# package (find_package(ket) includes it), so a show project holds nothing but its own
# sources and this one call:
#
#   ket_add_show(NAME SOURCES files... MUSIC file [TRACKS files...])
#
# Contract:
#  * Makes the program NAME from SOURCES and ket's entry (show_main.cpp beside this file),
#    linked with every library of ket a scene may call and the show's program
#    (showprogram/show_program.h): the sources define ket::DescribeShow(). The same program
#    is the show's capture: `NAME --capture` takes ket-capture's options.
#  * MUSIC is the show's module, a file of the project or the output of one of its custom
#    commands; TRACKS are further data files the show reads at start. Each is copied beside
#    the program when it is built and installed into share/NAME with the program in bin/;
#    the program finds them there by file name (common/version.h, FindShowDataFile), so no
#    path of the build is compiled in and both trees may move.
#  * A single-configuration build without a build type is made Release: a show's scenes
#    compiled unoptimised would not keep up with the music.
#  * Writes BUILD/NAME-show.cmake, the same list for ket-publish (its name, sources, music
#    and data files), which builds the show for the browser and for Windows.
#  * Returns nothing; NAME is an ordinary executable target the project may add to.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(KET_SHOW_MAIN "${CMAKE_CURRENT_LIST_DIR}/show_main.cpp")

function(ket_add_show name)
  cmake_parse_arguments(ARG "" "MUSIC" "SOURCES;TRACKS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES OR NOT ARG_MUSIC)
    message(FATAL_ERROR
            "ket_add_show(${name}): usage ket_add_show(NAME SOURCES files... MUSIC file [TRACKS files...])")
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
  target_link_libraries(${name} PRIVATE ket::showprogram ket::raster ket::raytracer ket::image
                                        ket::gridfx ket::effects)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # A window program, started from Explorer without a console of its own.
    target_link_options(${name} PRIVATE -mwindows)
  endif()

  set(data "")
  foreach(file IN LISTS ARG_MUSIC ARG_TRACKS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE path)
    list(APPEND data "${path}")
  endforeach()
  add_custom_target(${name}-data DEPENDS ${data})
  add_dependencies(${name} ${name}-data)
  foreach(path IN LISTS data)
    get_filename_component(file_name "${path}" NAME)
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${path}"
                               "$<TARGET_FILE_DIR:${name}>/${file_name}"
                       VERBATIM)
  endforeach()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${data} DESTINATION ${CMAKE_INSTALL_DATADIR}/${name})

  # The same list for ket-publish, which builds the show for the browser and for Windows
  # from ket's own sources (cmake/publish.cmake in the installed sources).
  set(sources "")
  foreach(file IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE path)
    list(APPEND sources "${path}")
  endforeach()
  list(GET data 0 music)
  set(tracks ${data})
  list(REMOVE_AT tracks 0)
  file(WRITE "${CMAKE_BINARY_DIR}/${name}-show.cmake"
       "# Written by ket_add_show for ket-publish.\n"
       "set(KET_SHOW_NAME \"${name}\")\n"
       "set(KET_SHOW_SOURCES \"${sources}\")\n"
       "set(KET_SHOW_INCLUDES \"${CMAKE_CURRENT_SOURCE_DIR}\")\n"
       "set(KET_SHOW_MUSIC \"${music}\")\n"
       "set(KET_SHOW_MUSIC_NAME \"${music_name}\")\n"
       "set(KET_SHOW_TRACKS \"${tracks}\")\n")
endfunction()
