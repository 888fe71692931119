# A show of one's own, built for the browser or for Windows from ket's own sources: the
# configuration ket-publish makes with -DKET_PUBLISH_SHOW=MANIFEST, where MANIFEST is what
# ket_add_show wrote in the show's Linux build (NAME-show.cmake: its name, sources, include
# folders, music and tracks file, and a preview picture). Only ket's libraries are built
# here, then the show on them, exactly as ket_add_show builds it for Linux:
#  * browser: site/ (the page around the show, titled after it, with its preview picture),
#    and bin/NAME.js, the show's capture under node (`node bin/NAME.js --capture ...`);
#  * Windows: bin/NAME.exe and NAME-windows-x64.zip (the program, its music, a
#    README.txt made from the show's name, the licences).
include(${KET_PUBLISH_SHOW})
include(${CMAKE_SOURCE_DIR}/cmake/show.cmake)  # ket_show_tracks, as the Linux build bakes them

function(ket_publish_program target)
  add_executable(${target} ${KET_SHOW_SOURCES} "${CMAKE_SOURCE_DIR}/cmake/show_main.cpp")
  target_include_directories(${target} PRIVATE ${KET_SHOW_INCLUDES})
  target_compile_definitions(${target} PRIVATE KET_SHOW_NAME="${KET_SHOW_NAME}"
                                               KET_SHOW_MUSIC="${KET_SHOW_MUSIC_NAME}")
  target_link_libraries(${target} PRIVATE ket_showprogram ket_raster ket_raytracer ket_image
                                          ket_gridfx ket_track ket_showfx)
  ket_show_tracks(${target} ${KET_SHOW_NAME} "${KET_SHOW_TRACKS}")
endfunction()

if(EMSCRIPTEN)
  set(site "${CMAKE_BINARY_DIR}/site")
  ket_publish_program(${KET_SHOW_NAME})
  ket_web_page_program(${KET_SHOW_NAME})
  # ket's page, titled and pictured after the show.
  set(page "${CMAKE_BINARY_DIR}/page")
  file(MAKE_DIRECTORY "${page}")
  set(page_files ${KET_PAGE_FILES})
  list(REMOVE_ITEM page_files index.html preview.png)
  foreach(file IN LISTS page_files)
    configure_file("${CMAKE_SOURCE_DIR}/web/${file}" "${page}/${file}" COPYONLY)
  endforeach()
  configure_file("${KET_SHOW_PREVIEW}" "${page}/preview.png" COPYONLY)
  file(READ "${CMAKE_SOURCE_DIR}/web/index.html" index)
  string(REGEX REPLACE "<title>[^<]*</title>" "<title>${KET_SHOW_NAME}</title>" index "${index}")
  string(REGEX REPLACE "(property=\"og:title\" content=\")[^\"]*" "\\1${KET_SHOW_NAME}" index
         "${index}")
  string(REGEX REPLACE "(name=\"description\" content=\")[^\"]*"
         "\\1${KET_SHOW_NAME}, a real-time show made with ket's effect library" index "${index}")
  string(REPLACE "Loading ket…" "Loading ${KET_SHOW_NAME}…" index "${index}")
  file(WRITE "${page}/index.html" "${index}")
  ket_web_site(TARGET ${KET_SHOW_NAME}-site PROGRAM ${KET_SHOW_NAME} SITE "${site}" PAGE "${page}"
               MUSIC "${KET_SHOW_MUSIC}" REPORT "${CMAKE_BINARY_DIR}/site-bytes.txt")

  # The same show as a capture under node, on the machine's files: its frames beside the
  # Linux program's.
  ket_publish_program(${KET_SHOW_NAME}-capture)
  set_target_properties(${KET_SHOW_NAME}-capture PROPERTIES OUTPUT_NAME ${KET_SHOW_NAME}
                                                             SUFFIX ".js")
  target_link_options(${KET_SHOW_NAME}-capture PRIVATE -sNODERAWFS -sENVIRONMENT=node
                      -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1)
elseif(WIN32)
  ket_publish_program(${KET_SHOW_NAME})
  ket_windows_gui(${KET_SHOW_NAME})
  configure_file("${CMAKE_SOURCE_DIR}/cmake/show-README.txt" "${CMAKE_BINARY_DIR}/package/README.txt"
                 NEWLINE_STYLE CRLF @ONLY)
  ket_windows_zip(NAME "${KET_SHOW_NAME}-windows-x64" TARGET ${KET_SHOW_NAME}-zip
                  PROGRAMS ${KET_SHOW_NAME} DATA ${KET_SHOW_MUSIC}
                  README "${CMAKE_BINARY_DIR}/package/README.txt")
else()
  message(FATAL_ERROR "KET_PUBLISH_SHOW builds a show for the browser or for Windows; "
                      "ket_add_show builds it for Linux")
endif()
