# The writer alone, and the PDF print target (print) over a page of engine pictures.
target_link_libraries(bench_${n} PRIVATE print print_pdf composite engine_imaging Qt6::Gui Qt6::Widgets)
