# The Windows download: build-windows/ket-<version>-windows-x64.zip with the four programs,
# the music, README.txt for Windows users and the licence of every library linked in.
# `cmake --build --preset windows --target windows-zip` (scripts/windows) makes it.
function(ket_windows_package)
  set(name "ket-${PROJECT_VERSION}-windows-x64")
  set(stage "${CMAKE_BINARY_DIR}/package/${name}")
  set(zip "${CMAKE_BINARY_DIR}/${name}.zip")
  set(programs ket ket-capture ket-gallery ket-picture)
  configure_file("${CMAKE_SOURCE_DIR}/docs/windows/README.txt"
                 "${CMAKE_BINARY_DIR}/package/README.txt" NEWLINE_STYLE CRLF @ONLY)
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
  foreach(program IN LISTS programs)
    list(APPEND commands COMMAND ${CMAKE_STRIP} -o "${stage}/${program}.exe"
                                 "$<TARGET_FILE:${program}>")
  endforeach()
  list(APPEND commands
       COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/assets/vorn.it"
               "${CMAKE_BINARY_DIR}/package/README.txt" "${stage}/")
  foreach(entry IN LISTS licenses)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 file)
    list(GET pair 1 source)
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "The licence ${source} is missing: run scripts/install-deps windows")
    endif()
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${stage}/licenses/${file}")
  endforeach()
  add_custom_command(
    OUTPUT "${zip}"
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E chdir "${CMAKE_BINARY_DIR}/package"
            ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "${name}"
    DEPENDS ${programs} "${CMAKE_BINARY_DIR}/package/README.txt" "${CMAKE_SOURCE_DIR}/assets/vorn.it"
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_target(windows-zip ALL DEPENDS "${zip}")
endfunction()
