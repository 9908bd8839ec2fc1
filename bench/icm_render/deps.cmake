target_link_libraries(bench_${n} PRIVATE color document platform_icm engine_imaging)
