# GoogleTest built as part of this build from Debian's sources
# (libgtest-dev's /usr/src/googletest), for a cross build that has no
# GoogleTest of its own platform to find.
set(KESTREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${KESTREL_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KESTREL_GOOGLETEST_SOURCE} (Debian package libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own code is not held to this project's warning flags.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
# Its build names its libraries GTest::gtest and GTest::gtest_main, as
# find_package(GTest) does.
