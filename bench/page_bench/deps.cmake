target_link_libraries(bench_${n} PRIVATE engine_imaging engine_components)
