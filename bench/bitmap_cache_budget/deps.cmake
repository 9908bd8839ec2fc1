target_link_libraries(bench_${n} PRIVATE images engine_imaging)
