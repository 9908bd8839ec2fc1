# The job is imported through the Images From Disk dialog, the templates made with the
# designer's New as the composite tests make them, and the page printed by the Print command.
target_include_directories(bench_${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_${n} PRIVATE print composite images design document controls engine_imaging
                      platform_registry platform_ui GTest::gtest Qt6::Widgets)
