target_link_libraries(bench_${n} PRIVATE images document engine_imaging platform_storage)
