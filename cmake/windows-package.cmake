# Windows downloads: a zip of programs, their data, a README.txt for Windows users, ket's own
# licence (LICENSE.txt) and the licence of every library linked in.
#
#   ket_windows_zip(NAME zip-name TARGET target PROGRAMS targets... DATA files...
#                   README configured-readme)
#
# makes CMAKE_BINARY_DIR/zip-name.zip, holding the folder zip-name with each program
# stripped as PROGRAM.exe, the DATA files, README and LICENSE.txt beside them and licenses/, under the
# custom target TARGET (built by default). ket's own download (ket_windows_package below):
# build-windows/ket-<version>-windows-x64.zip with the four programs and the music, made by
# `cmake --build --preset windows --target windows-zip` (scripts/windows). A show published
# with ket-publish gets its own (cmake/publish.cmake).
function(ket_windows_zip)
  cmake_parse_arguments(ARG "" "NAME;TARGET;README" "PROGRAMS;DATA" ${ARGN})
  set(stage "${CMAKE_BINARY_DIR}/package/${ARG_NAME}")
  set(zip "${CMAKE_BINARY_DIR}/${ARG_NAME}.zip")
  # Notepad and the like want Windows line ends; the text is the root LICENSE unchanged.
  configure_file("${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_BINARY_DIR}/package/LICENSE.txt"
                 NEWLINE_STYLE CRLF @ONLY)
  # Each library linked into the programs, and where its Debian package keeps the licence.
  set(licenses
      "SDL2.txt=${KET_SDL2_SOURCE}/LICENSE.txt"
      "libopenmpt.txt=${KET_OPENMPT_SOURCE_DIR}/LICENSE"
      "stb.txt=/usr/share/doc/libstb-dev/copyright"
      "musl-libm.txt=${KET_MUSL_SOURCE}/COPYRIGHT"
      "GCC-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright"
      "mingw-w64-runtime-and-winpthreads.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright")
  set(commands
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${stage}" "${zip}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}/licenses")
  foreach(program IN LISTS ARG_PROGRAMS)
    list(APPEND commands COMMAND ${CMAKE_STRIP} -o "${stage}/${program}.exe"
                                 "$<TARGET_FILE:${program}>")
  endforeach()
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${ARG_DATA} "${ARG_README}"
                               "${CMAKE_BINARY_DIR}/package/LICENSE.txt" "${stage}/")
  ket_licences(licence_names licence_files windows ${licenses})
  foreach(file source IN ZIP_LISTS licence_names licence_files)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${stage}/licenses/${file}")
  endforeach()
  add_custom_command(
    OUTPUT "${zip}"
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E chdir "${CMAKE_BINARY_DIR}/package"
            ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "${ARG_NAME}"
    DEPENDS ${ARG_PROGRAMS} "${ARG_README}" "${CMAKE_BINARY_DIR}/package/LICENSE.txt" ${ARG_DATA}
    COMMENT "Packing ${ARG_NAME}.zip"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${zip}")
endfunction()

function(ket_windows_package)
  configure_file("${CMAKE_SOURCE_DIR}/docs/windows/README.txt"
                 "${CMAKE_BINARY_DIR}/package/README.txt" NEWLINE_STYLE CRLF @ONLY)
  ket_windows_zip(NAME "ket-${PROJECT_VERSION}-windows-x64" TARGET windows-zip
                  PROGRAMS ket ket-capture ket-gallery ket-picture
                  DATA "${CMAKE_SOURCE_DIR}/assets/vorn.it"
                  README "${CMAKE_BINARY_DIR}/package/README.txt")
endfunction()
