target_link_libraries(bench_${n} PRIVATE export images document engine_imaging platform_storage Qt6::Widgets)
target_link_libraries(bench_${n} PRIVATE Qt6::Test)
target_link_libraries(bench_${n} PRIVATE app)
