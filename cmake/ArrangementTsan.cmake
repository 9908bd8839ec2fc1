# The ThreadSanitizer build (-DQV_TSAN=ON, in a build folder of its own; scripts/test
# makes it): the arrangement engine, whose worker thread meets the user-interface thread,
# with only what it is built on, and its tests. The rest of the program is not built here.
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
add_link_options(-fsanitize=thread)
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

file(GLOB arrangement_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/composite/arrangement/*.cpp)
add_library(arrangement_tsan STATIC ${arrangement_sources}
  ${CMAKE_SOURCE_DIR}/common/geometry/JvqFrame.cpp
  ${CMAKE_SOURCE_DIR}/platform/sync/Event.cpp
  ${CMAKE_SOURCE_DIR}/platform/text/CodePage.cpp)
target_include_directories(arrangement_tsan PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(arrangement_tsan PUBLIC Qt6::Core Threads::Threads)

file(GLOB arrangement_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/composite/arrangement/*.cpp)
add_executable(tests_arrangement_tsan ${arrangement_tests})
target_include_directories(tests_arrangement_tsan PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tests_arrangement_tsan PRIVATE arrangement_tsan GTest::gtest_main)
gtest_discover_tests(tests_arrangement_tsan DISCOVERY_TIMEOUT 120)
