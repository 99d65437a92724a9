# Installs the build tree into a fresh prefix, then builds and runs the C host
# against it twice: through find_package and through pkg-config.
# Inputs: KVL_BUILD_DIR, KVL_HOST_DIR, KVL_WORK_DIR, KVL_GENERATOR.
cmake_minimum_required(VERSION 3.16)

if(NOT "$ENV{CC}" STREQUAL "")
  set(cc "$ENV{CC}")
else()
  find_program(system_cc NAMES cc gcc clang)
  set(cc "${system_cc}")
endif()
if(NOT cc)
  message("install test skipped: no C compiler on this machine")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${KVL_WORK_DIR}/prefix)
file(REMOVE_RECURSE ${KVL_WORK_DIR})
file(MAKE_DIRECTORY ${KVL_WORK_DIR})
run(${CMAKE_COMMAND} --install ${KVL_BUILD_DIR} --prefix ${prefix})

# What a host finds in the tree.
file(GLOB_RECURSE libs RELATIVE ${prefix} ${prefix}/*/vizeve_kvllite.so)
list(LENGTH libs nlibs)
if(NOT nlibs EQUAL 1)
  message(FATAL_ERROR "expected one installed vizeve_kvllite.so, found: ${libs}")
endif()
foreach(f include/kvllite_common.h include/kvllite_if4.h include/kvl_lite_if3.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "missing ${f}")
  endif()
endforeach()
find_program(readelf readelf)
if(readelf)
  run(${readelf} -d ${prefix}/${libs})
  if(NOT run_out MATCHES "SONAME[^\n]*\\[vizeve_kvllite\\.so\\]")
    message(FATAL_ERROR "installed library has no SONAME vizeve_kvllite.so:\n${run_out}")
  endif()
endif()

# 1. find_package(vizeve_kvllite) and its imported target.
set(gen)
if(KVL_GENERATOR)
  set(gen -G ${KVL_GENERATOR})
endif()
run(${CMAKE_COMMAND} ${gen} -S ${KVL_HOST_DIR} -B ${KVL_WORK_DIR}/cmake_host -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${cc} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${KVL_WORK_DIR}/cmake_host)
run(${KVL_WORK_DIR}/cmake_host/kvllite_install_host)
message("${run_out}")

# 2. pkg-config, with the compiler called directly.
find_program(pkgconf NAMES pkg-config pkgconf)
if(pkgconf)
  get_filename_component(pcdir ${prefix}/${libs} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir}/pkgconfig)
  run(${pkgconf} --cflags --libs vizeve_kvllite)
  string(STRIP "${run_out}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The host links the library; the stand-ins it needs sit on its run path.
  run(${cc} -std=c11 -Wall -Wextra -Werror ${KVL_HOST_DIR}/host.c ${flags} -Wl,-rpath,${pcdir}
      -o ${KVL_WORK_DIR}/pc_host)
  run(${KVL_WORK_DIR}/pc_host)
  message("${run_out}")
else()
  message("pkg-config not found: the pkg-config build is left out")
endif()
