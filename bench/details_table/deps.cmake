target_link_libraries(bench_${n} PRIVATE screens images document controls Qt6::Widgets)
