target_link_libraries(bench_${n} PRIVATE platform_imaging platform_components)
