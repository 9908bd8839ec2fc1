target_link_libraries(bench_${n} PRIVATE screens images document Qt6::Widgets)
