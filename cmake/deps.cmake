include_guard(GLOBAL)
# Dependencies built from Debian's source packages, once per machine: each is configured,
# built and installed into its own prefix under ${KET_CACHE}/build/, named by a key made of
# everything that shapes the result (the source package version, the compiler and its
# version, the toolchain file, the flags and the recipe). A second configure on the same
# machine, from any clone, reuses the prefix; a changed key builds a new one.
#
#   ket_cached_dependency(OUT_PREFIX NAME SOURCE dir [RECIPE dir] [ARGS cmake args...])
#
# RECIPE is a CMake project here that builds SOURCE (given to it as -DSOURCE=); without it
# the source package's own CMake project is used.
# Source packages and dependencies built from them live outside the clone, shared by every
# clone on the machine (scripts/install-deps uses the same rule).
if(DEFINED ENV{KET_CACHE})
  set(KET_CACHE "$ENV{KET_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(KET_CACHE "$ENV{XDG_CACHE_HOME}/ket")
else()
  set(KET_CACHE "$ENV{HOME}/.cache/ket")
endif()

# ket_source_dir(OUT package dev_package): where scripts/install-deps unpacked the source
# package of the version the installed dev_package (the Linux build's library) comes from.
function(ket_source_dir out package dev_package)
  execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" ${dev_package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE failed)
  if(failed OR version STREQUAL "")
    message(FATAL_ERROR "${dev_package} is not installed: run scripts/install-deps")
  endif()
  set(${out} "${KET_CACHE}/src/${package}-${version}" PARENT_SCOPE)
endfunction()
# ket_licences(OUT_NAMES OUT_FILES GROUP NAME=FILE...): the names and files of the licences a
# download carries beside ket's own, each file checked to be there (scripts/install-deps
# GROUP installs or unpacks the packages that hold them).
function(ket_licences out_names out_files group)
  set(names "")
  set(files "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 file)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "The licence ${file} is missing: run scripts/install-deps ${group}")
    endif()
    list(APPEND names "${name}")
    list(APPEND files "${file}")
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_files} "${files}" PARENT_SCOPE)
endfunction()

function(ket_cached_dependency out name)
  cmake_parse_arguments(ARG "" "SOURCE;RECIPE" "ARGS" ${ARGN})
  if(NOT EXISTS "${ARG_SOURCE}")
    message(FATAL_ERROR "No ${name} source at ${ARG_SOURCE}: run scripts/install-deps")
  endif()
  set(project_dir "${ARG_SOURCE}")
  set(recipe_text "")
  if(ARG_RECIPE)
    set(project_dir "${ARG_RECIPE}")
    file(READ "${ARG_RECIPE}/CMakeLists.txt" recipe_text)
  endif()
  set(toolchain_text "")
  if(CMAKE_TOOLCHAIN_FILE)
    file(READ "${CMAKE_TOOLCHAIN_FILE}" toolchain_text)
  endif()
  get_filename_component(version "${ARG_SOURCE}" NAME)
  string(SHA256 key "${version}|${CMAKE_CXX_COMPILER}|${CMAKE_CXX_COMPILER_VERSION}|${CMAKE_C_COMPILER_VERSION}|${toolchain_text}|${ARG_ARGS}|${recipe_text}")
  string(SUBSTRING "${key}" 0 16 key)
  set(prefix "${KET_CACHE}/build/${name}-${key}")
  set(${out} "${prefix}" PARENT_SCOPE)
  if(EXISTS "${prefix}/.built")
    return()
  endif()

  # One configure at a time builds a given key; another waits and then finds it built.
  file(MAKE_DIRECTORY "${KET_CACHE}/build")
  file(LOCK "${prefix}.lock" GUARD FUNCTION TIMEOUT 3600)
  if(EXISTS "${prefix}/.built")
    return()
  endif()
  message(STATUS "Building ${name} (${version}) into ${prefix}: once per machine and key")
  set(work "${prefix}.work")
  file(REMOVE_RECURSE "${work}" "${prefix}")
  set(toolchain_arg "")
  if(CMAKE_TOOLCHAIN_FILE)
    set(toolchain_arg "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
  endif()
  string(TIMESTAMP started "%s")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${project_dir}" -B "${work}" -G Ninja ${toolchain_arg}
            -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=${prefix}" "-DSOURCE=${ARG_SOURCE}"
            ${ARG_ARGS}
    OUTPUT_FILE "${work}.log" ERROR_FILE "${work}.log" RESULT_VARIABLE failed)
  if(NOT failed)
    # Every core, unless the caller limits the build the way CMake's own builds are limited
    # (a shared machine sets CMAKE_BUILD_PARALLEL_LEVEL).
    if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
      set(cores "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
    else()
      cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}" --target install -j ${cores}
                    OUTPUT_FILE "${work}.build.log" ERROR_FILE "${work}.build.log"
                    RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "Building ${name} failed: see ${work}.log and ${work}.build.log")
  endif()
  string(TIMESTAMP finished "%s")
  math(EXPR seconds "${finished} - ${started}")
  message(STATUS "Built ${name} in ${seconds} s")
  file(REMOVE_RECURSE "${work}")
  file(REMOVE "${work}.log" "${work}.build.log")
  file(TOUCH "${prefix}/.built")
endfunction()
