target_link_libraries(bench_${n} PRIVATE engine_components engine_imaging Qt6::Gui)
