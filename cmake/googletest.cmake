# GoogleTest: the installed library for native builds; a cross build compiles
# it for its target from Debian's googletest sources, inside the build tree
# (they name it GTest::gtest_main as the installed package does).
set(DRAVEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, for cross builds")
if(CMAKE_CROSSCOMPILING)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DRAVEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
