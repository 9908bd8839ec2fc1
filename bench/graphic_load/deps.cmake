target_link_libraries(bench_${n} PRIVATE design images document engine_imaging platform_storage)
