# The installed package: programs and their data (component runtime), and for scene
# authors the static libraries, their public headers, a CMake package and pkg-config files
# (component dev). `cmake --install build --prefix P` installs both; cpack makes one Debian
# package of each.
#
# Only the desktop build installs: the browser build's libraries end up inside the page.
if(EMSCRIPTEN)
  set(KET_INSTALL OFF)
else()
  set(KET_INSTALL ON)
endif()
set(KET_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ket)
set(KET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ket)
set(KET_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/ket)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# The pkg-config module behind each imported target an installed library links, so the
# CMake package can make the same targets and the .pc files can require the same modules.
set(KET_PKG_MODULE_SDL2 sdl2)
set(KET_PKG_MODULE_OPENMPT libopenmpt)
set(KET_PKG_MODULE_IMGUI imgui)
set(KET_PKG_MODULE_PULSE libpulse)
set(KET_PKG_MODULE_ALSA alsa)

# Called by ket_library for a library with public headers (see cmake/ket.cmake).
function(ket_install_library target export_name root headers deps)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  set_property(TARGET ${target} PROPERTY KET_DEPS "${deps}")
  install(TARGETS ${target} EXPORT ketTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  foreach(header IN LISTS headers)
    get_filename_component(path "${header}" ABSOLUTE)
    file(RELATIVE_PATH relative "${root}" "${path}")
    get_filename_component(folder "${relative}" DIRECTORY)
    install(FILES "${path}" DESTINATION ${KET_INSTALL_INCLUDEDIR}/${folder} COMPONENT dev)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KET_INSTALLED_LIBRARIES ${target})
endfunction()

# The pkg-config names of a library's dependencies, or an error for one the package would
# not carry (an internal library linked by an installed one).
function(ket_pkg_requires target out)
  get_property(deps TARGET ${target} PROPERTY KET_DEPS)
  get_property(installed GLOBAL PROPERTY KET_INSTALLED_LIBRARIES)
  set(requires "")
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^PkgConfig::(.+)$")
      list(APPEND requires ${KET_PKG_MODULE_${CMAKE_MATCH_1}})
    elseif(dep IN_LIST installed)
      get_target_property(name ${dep} EXPORT_NAME)
      list(APPEND requires ket-${name})
    else()
      message(FATAL_ERROR "${target} links ${dep}, which the installed package does not hold")
    endif()
  endforeach()
  list(JOIN requires ", " requires)
  set(${out} "${requires}" PARENT_SCOPE)
endfunction()

# After every folder is added: the programs' data, the CMake package, the pkg-config files
# and the Debian packages.
function(ket_install_package)
  if(NOT KET_INSTALL)
    return()
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/assets/vorn.it DESTINATION ${KET_INSTALL_DATADIR}
          COMPONENT runtime)
  # The scene author's guide and the example show to copy, beside the headers they explain.
  install(FILES ${CMAKE_SOURCE_DIR}/docs/LIBRARY.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT dev)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/library DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT dev)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/my-show DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          COMPONENT dev)

  include(CMakePackageConfigHelpers)
  get_property(installed GLOBAL PROPERTY KET_INSTALLED_LIBRARIES)
  set(KET_PKG_IMPORTS "")
  foreach(target IN LISTS installed)
    get_property(deps TARGET ${target} PROPERTY KET_DEPS)
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^PkgConfig::(.+)$")
        list(APPEND KET_PKG_IMPORTS "${CMAKE_MATCH_1}=${KET_PKG_MODULE_${CMAKE_MATCH_1}}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES KET_PKG_IMPORTS)
  install(EXPORT ketTargets NAMESPACE ket:: DESTINATION ${KET_INSTALL_CMAKEDIR} COMPONENT dev)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ketConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/package/ketConfig.cmake
                                INSTALL_DESTINATION ${KET_INSTALL_CMAKEDIR})
  # Before 1.0 a minor version may change the interfaces, so only the same minor matches.
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/ketConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/ketConfig.cmake
                ${CMAKE_BINARY_DIR}/package/ketConfigVersion.cmake
                ${CMAKE_SOURCE_DIR}/cmake/show.cmake ${CMAKE_SOURCE_DIR}/cmake/show_main.cpp
                ${CMAKE_SOURCE_DIR}/cmake/show_module_entry.cpp
                ${CMAKE_SOURCE_DIR}/cmake/ket_show_tracks.cpp.in ${CMAKE_SOURCE_DIR}/cmake/ket-show-tracks.h
          DESTINATION ${KET_INSTALL_CMAKEDIR} COMPONENT dev)
  # The guide to the library and the example show it walks through, for a scene author to
  # read and copy.
  install(FILES ${CMAKE_SOURCE_DIR}/docs/LIBRARY.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT dev)
  # ket's own sources, for ket-publish to build the libraries for the browser and Windows
  # (cmake/publish.cmake), and the script that installs their toolchains.
  install(FILES ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/LICENSE
          DESTINATION ${KET_INSTALL_DATADIR}/source COMPONENT dev)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/cmake ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/assets
                    ${CMAKE_SOURCE_DIR}/web
          DESTINATION ${KET_INSTALL_DATADIR}/source COMPONENT dev)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/install-deps
          DESTINATION ${KET_INSTALL_DATADIR}/source/scripts COMPONENT dev)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/ket-publish DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT dev)
  # Its pictures, at the paths it links them by.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/library ${CMAKE_SOURCE_DIR}/docs/my-show
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/my-show
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)

  # The .pc files find the prefix from their own place, so an unpacked tree can move.
  string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(target IN LISTS installed)
    get_target_property(name ${target} EXPORT_NAME)
    ket_pkg_requires(${target} requires)
    set(pc "${CMAKE_BINARY_DIR}/package/ket-${name}.pc")
    file(WRITE "${pc}"
         "prefix=\${pcfiledir}/${up}\n"
         "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
         "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n"
         "Name: ket-${name}\n"
         "Description: ket's ${name} library\n"
         "Version: ${PROJECT_VERSION}\n"
         "Requires: ${requires}\n"
         "Libs: -L\${libdir} -l${target}\n"
         "Cflags: -I\${includedir}/ket\n")
    install(FILES "${pc}" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
  endforeach()

  # Where the packages put everything; the manual pages name the folders under it.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  ket_debian_files()

  set(CPACK_PACKAGE_NAME ket)
  set(CPACK_PACKAGE_VENDOR "the ket developers")
  set(CPACK_PACKAGE_CONTACT "${KET_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KET_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
  # The programs go out stripped; their debug information goes into ket-dbgsym, found by
  # build id, as Debian's own packages do it (the default preset builds with -g).
  set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
  # What CPack leaves short of Debian's own tools, put right after it packs.
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/debian-repack.cmake")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ket)
  # Not games: lintian keeps that section for packages with a game in them.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION video)
  # The shared libraries the programs load, as dpkg-shlibdeps reads them from the binaries.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  # ket-capture makes videos with the ffmpeg program; ket-gallery letters its sheet in
  # DejaVu. Both programs run without them.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "ffmpeg, fonts-dejavu-core")
  # Descriptions in lines of at most 80 characters, as Debian's control files want them; the
  # first line is the package's synopsis (CPack adds none when no project summary is set).
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "music-synchronised demo show and its tools
ket plays an Impulse Tracker module and draws, frame by frame, a glow field
and twelve pictures in step with it. This package holds the show (ket), its
offline renderer (ket-capture), the effect gallery (ket-gallery), the picture
coder (ket-picture) and the show's music.")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME ket-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  # ket-studio is a program of ket-dev: the libraries it loads, as for the runtime's.
  set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS ON)
  # Static libraries: a program built on them links what they link.
  # ket-studio plays ket's own show with the music the ket package installs.
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
      "libsdl2-dev, libopenmpt-dev, libimgui-dev, pkg-config, ket (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEV_DESCRIPTION
      "ket's effect library and show driver for scene authors
The effect library (rasterizer, ray tracer, image processing, grid effects),
the show's driver, platform layer and offline capture, for building shows of
one's own: static libraries, headers, a CMake package (find_package(ket)),
pkg-config files and the studio (ket-studio), which plays a show with exact
seek, pause and loop and reloads its scenes when a source is saved.")
  include(CPack)
endfunction()
