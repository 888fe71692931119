# Run by cpack once it has written the Debian packages (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/install.cmake), for what CPack 3.25 leaves short of what Debian's own tools make:
#  * ket-dbgsym: its md5sums name the files by their paths in CPack's staging folder, not
#    in the package, and it has no doc folder; dh_strip's debug packages link theirs to
#    the package they belong to (usr/share/doc/ket-dbgsym -> ket), whose copyright covers
#    them.
#  * ket-dev: static libraries are shipped with --strip-debug, as dh_strip does (a scene
#    author debugging into ket builds it from source), without GCC's .comment notes.
#  * ket: the programs (already stripped) lose the .comment notes too.
# Each package is unpacked, changed, given fresh md5sums and packed again with dpkg-deb.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(STRIP strip REQUIRED)

function(repack deb)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")

  if(package MATCHES "-dbgsym$")
    string(REGEX REPLACE "-dbgsym$" "" owner "${package}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${owner}" "${tree}/usr/share/doc/${package}" SYMBOLIC)
  endif()
  file(GLOB_RECURSE archives "${tree}/usr/*.a")
  foreach(archive IN LISTS archives)
    execute_process(COMMAND ${STRIP} --strip-debug --remove-section=.comment "${archive}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(GLOB programs "${tree}/usr/bin/*")
  foreach(program IN LISTS programs)
    # Only compiled programs: ket-dev's ket-publish is a script.
    file(READ "${program}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${STRIP} --remove-section=.comment "${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()

  # md5sums: every regular file of the package by its path inside it, in name order.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT files)
  set(sums "")
  foreach(path IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${path}")
      file(MD5 "${tree}/${path}" sum)
      string(APPEND sums "${sum}  ${path}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  file(REMOVE "${deb}")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(deb MATCHES "\\.d?deb$")
    repack("${deb}")
  endif()
endforeach()
