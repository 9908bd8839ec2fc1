target_link_libraries(bench_${n} PRIVATE images platform_imaging)
