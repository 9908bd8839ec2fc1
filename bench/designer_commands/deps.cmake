target_link_libraries(bench_${n} PRIVATE screens design color engine_imaging engine_components Qt6::Widgets)
