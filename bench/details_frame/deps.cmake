target_link_libraries(bench_${n} PRIVATE screens shell images document controls Qt6::Widgets Qt6::Test)
