target_link_libraries(bench_design_catalogue PRIVATE design Qt6::Core)
