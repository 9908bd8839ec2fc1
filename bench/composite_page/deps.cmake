# The page is built from the composite tests' templates and a job made like the image tests'.
target_include_directories(bench_${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_${n} PRIVATE composite images design document engine_imaging GTest::gtest Qt6::Widgets)
