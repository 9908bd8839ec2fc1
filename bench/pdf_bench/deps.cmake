target_link_libraries(bench_${n} PRIVATE print_pdf Qt6::Gui)
