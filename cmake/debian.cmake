# What a distribution expects around the installed programs, beside what cmake/install.cmake
# installs: the licence and a machine-readable copyright file in each package's doc folder,
# a changelog, a manual page per program made from its own --help by help2man at build
# time (so the pages say what the programs print), and a desktop entry with the show's
# icon so ket appears in the desktop's menu. The Debian packages' metadata is set here too.
#
# The packager sets the maintainer once, with -DKET_PACKAGE_MAINTAINER="Name <address>"; the
# project default is no real address, and lintian says so (tests/install/debian_package.sh
# lets only that through).
set(KET_PACKAGE_MAINTAINER "the ket developers <ket@localhost>"
    CACHE STRING "Maintainer of the Debian packages, as Name <address>")

# The NAME line of each installed program's manual page. A program installed without one
# stops the configuration, so none ships without its page.
set(KET_MAN_NAME_ket "a real-time audiovisual show in step with its music")
set(KET_MAN_NAME_ket-capture
    "render the ket show offline, frame-exact, to images, audio or a video")
set(KET_MAN_NAME_ket-gallery "show every effect of ket's library, live or as a contact sheet")
set(KET_MAN_NAME_ket-picture "decode and encode ket's MPEG-1 intra pictures")
set(KET_MAN_NAME_ket-publish "publish a show made with ket as a page, a Windows zip and a video")
set(KET_MAN_NAME_ket-studio
    "play a show in a window with exact seek, pause and loop, reloading its scenes")

set(KET_LINUX_DIR "${CMAKE_SOURCE_DIR}/docs/linux")

# ket_man_page(FILE NAME DEPENDS COMPONENT): the manual page of the program FILE (a path or
# a generator expression) named NAME, made when DEPENDS changes, installed with COMPONENT;
# appends the page to the caller's `outputs`.
macro(ket_man_page file name depends component)
  set(page "${package_dir}/man/${name}.1")
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${file}"
            "-DNAME=${KET_MAN_NAME_${name}}" "-DVERSION=${PROJECT_VERSION}"
            "-DPREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}" "-DWORK=${package_dir}/man"
            "-DOUTPUT=${page}.gz" "-DHELP2MAN=${KET_HELP2MAN}" "-DGZIP=${KET_GZIP}"
            -P "${CMAKE_SOURCE_DIR}/cmake/man-page.cmake"
    DEPENDS ${depends} "${CMAKE_SOURCE_DIR}/cmake/man-page.cmake"
    COMMENT "Manual page of ${name} from its --help" VERBATIM)
  list(APPEND outputs "${page}.gz")
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endmacro()

# ket_debian_files(): the files above, into the runtime (ket) and dev (ket-dev) components.
function(ket_debian_files)
  # Only the Linux build makes Debian packages; the Windows build ships its zip instead
  # (cmake/windows-package.cmake), and its programs cannot run here to print their --help.
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(package_dir "${CMAKE_BINARY_DIR}/package")
  set(runtime_doc "${CMAKE_INSTALL_DATADIR}/doc/ket")
  set(dev_doc "${CMAKE_INSTALL_DATADIR}/doc/ket-dev")

  # Debian keeps a package's licence in doc/PACKAGE/copyright; both packages hold ket.
  install(FILES "${KET_LINUX_DIR}/copyright" DESTINATION ${runtime_doc} COMPONENT runtime)
  install(FILES "${KET_LINUX_DIR}/copyright" DESTINATION ${dev_doc} COMPONENT dev)

  # A package with no Debian revision is native, and its changelog is doc/PACKAGE/changelog.gz.
  # One entry per version, dated by the configure (SOURCE_DATE_EPOCH fixes the date).
  # The day alone, so a configure on the same day leaves the file, and the build, as it was.
  string(TIMESTAMP date "%a, %d %b %Y 00:00:00 +0000" UTC)
  file(CONFIGURE OUTPUT "${package_dir}/changelog.txt"
       CONTENT "ket (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * ket ${PROJECT_VERSION}.\n\n -- ${KET_PACKAGE_MAINTAINER}  ${date}\n"
       @ONLY)
  find_program(KET_GZIP gzip REQUIRED)
  find_program(KET_HELP2MAN help2man)
  if(NOT KET_HELP2MAN)
    message(FATAL_ERROR "help2man makes the manual pages: run scripts/install-deps")
  endif()
  # gzip -9n: the best compression and no name or time inside, so the same input gives the
  # same bytes (lintian asks for both).
  set(gzipped "${package_dir}/changelog.gz")
  add_custom_command(OUTPUT "${gzipped}"
    # gzip replaces the file it compresses, so it is given a copy.
    COMMAND ${CMAKE_COMMAND} -E copy "${package_dir}/changelog.txt" "${package_dir}/changelog"
    COMMAND ${KET_GZIP} -9nf "${package_dir}/changelog"
    DEPENDS "${package_dir}/changelog.txt" VERBATIM)
  set(outputs "${gzipped}")
  install(FILES "${gzipped}" DESTINATION ${runtime_doc} COMPONENT runtime)
  install(FILES "${gzipped}" DESTINATION ${dev_doc} COMPONENT dev)

  # One manual page per installed program, from what its --help prints in this build.
  get_property(programs GLOBAL PROPERTY KET_INSTALLED_PROGRAMS)
  file(MAKE_DIRECTORY "${package_dir}/man")
  foreach(program IN LISTS programs)
    if(NOT DEFINED KET_MAN_NAME_${program})
      message(FATAL_ERROR "${program} is installed but has no manual page name: set "
                          "KET_MAN_NAME_${program} in cmake/debian.cmake")
    endif()
    ket_man_page("$<TARGET_FILE:${program}>" ${program} ${program} runtime)
  endforeach()
  # ket-dev's script, the same way.
  ket_man_page("${CMAKE_SOURCE_DIR}/scripts/ket-publish" ket-publish
               "${CMAKE_SOURCE_DIR}/scripts/ket-publish" dev)
  # And ket-dev's studio, which the runtime's list leaves out (it is the scene author's).
  if(TARGET ket-studio)
    ket_man_page("$<TARGET_FILE:ket-studio>" ket-studio ket-studio dev)
  endif()
  add_custom_target(package-files ALL DEPENDS ${outputs})

  # The desktop's menu entry and its icon: the show's title card at the three sizes the
  # freedesktop.org icon theme looks for first (made by cmake/linux-icons.cmake).
  install(FILES "${KET_LINUX_DIR}/ket.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT runtime)
  ket_linux_icons_target()
  foreach(size 48 128 256)
    install(FILES "${KET_LINUX_DIR}/icons/ket-${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ket.png COMPONENT runtime)
  endforeach()
endfunction()

# ket_linux_icons_target(): `cmake --build build --target regenerate-linux-icons` makes the
# icons again (cmake/linux-icons.cmake). They are checked in, so a packager needs neither the
# capture tool nor ImageMagick.
function(ket_linux_icons_target)
  find_program(KET_IMAGEMAGICK_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT TARGET ket-capture OR NOT KET_IMAGEMAGICK_CONVERT)
    return()
  endif()
  add_custom_target(regenerate-linux-icons
    COMMAND ${CMAKE_COMMAND} "-DCAPTURE=$<TARGET_FILE:ket-capture>"
            "-DCONVERT=${KET_IMAGEMAGICK_CONVERT}" "-DMODULE=${CMAKE_SOURCE_DIR}/assets/vorn.it"
            "-DOUT=${KET_LINUX_DIR}/icons" -P "${CMAKE_SOURCE_DIR}/cmake/linux-icons.cmake"
    DEPENDS ket-capture VERBATIM)
endfunction()
