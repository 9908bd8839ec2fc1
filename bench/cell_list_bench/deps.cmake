target_link_libraries(bench_${n} PRIVATE controls Qt6::Widgets)
