# Installation as a host project expects of a shared library: the library
# with its SONAME, the public C headers, a CMake package giving the imported
# target vizeve_kvllite::vizeve_kvllite, and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package version is the library's revision, the number dump headers carry.
file(STRINGS ${PROJECT_SOURCE_DIR}/core/cmn.h kvl_revision_line REGEX "KVLLITE_REVISION = [0-9]+u;")
string(REGEX MATCH "[0-9]+" KVL_REVISION "${kvl_revision_line}")

# On a phone the platform provides the huekit and Android libraries. Here
# their stand-ins go to a folder of their own, named as stand-ins, that only
# this library's run path points into: a host never mistakes them for the
# platform's, and nothing else is linked against them.
set(KVL_STANDIN_LIBDIR ${CMAKE_INSTALL_LIBDIR}/vizeve_kvllite-standin)
set_target_properties(vizeve_kvllite PROPERTIES INSTALL_RPATH "$ORIGIN/vizeve_kvllite-standin")

install(TARGETS vizeve_kvllite LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
file(GLOB kvl_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${kvl_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(TARGETS vizeve_huekit android_standin LIBRARY DESTINATION ${KVL_STANDIN_LIBDIR} COMPONENT standin)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/kvl_standin_note.txt
     "Stand-ins of the platform's huekit and Android log/property libraries, built for\n"
     "running vizeve_kvllite.so off the device. They are not the platform libraries;\n"
     "on a device the platform's own are used and this folder is not installed.\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kvl_standin_note.txt DESTINATION ${KVL_STANDIN_LIBDIR}
        RENAME STANDIN.txt COMPONENT standin)

set(KVL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vizeve_kvllite)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vizeve_kvllite-config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite-config.cmake
                              INSTALL_DESTINATION ${KVL_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR KVL_STANDIN_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite-config-version.cmake
                                 VERSION ${KVL_REVISION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite-config-version.cmake
        DESTINATION ${KVL_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so the tree may be
# installed anywhere.
set(KVL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KVL_PC_TO_PREFIX /kvl_prefix/${KVL_PC_DIR} /kvl_prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vizeve_kvllite.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vizeve_kvllite.pc DESTINATION ${KVL_PC_DIR} COMPONENT development)

# The installed tree as a host sees it: a C host built against it through the
# CMake package and through pkg-config, then run. Sanitizer builds are left
# out: their library needs the sanitizer runtime loaded before any host.
if(KVL_BUILD_TESTS AND KVL_SANITIZE STREQUAL "" AND NOT KVL_FUZZ)
  add_test(NAME install_tree
           COMMAND ${CMAKE_COMMAND} -DKVL_BUILD_DIR=${CMAKE_BINARY_DIR}
                   -DKVL_HOST_DIR=${PROJECT_SOURCE_DIR}/tests/install -DKVL_WORK_DIR=${CMAKE_BINARY_DIR}/install_test
                   -DKVL_GENERATOR=${CMAKE_GENERATOR} -P ${PROJECT_SOURCE_DIR}/tests/install/install_test.cmake)
  set_tests_properties(install_tree PROPERTIES LABELS install SKIP_REGULAR_EXPRESSION "install test skipped:"
                                               TIMEOUT 120)
endif()
