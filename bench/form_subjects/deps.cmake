target_link_libraries(bench_${n} PRIVATE screens document controls Qt6::Widgets)
