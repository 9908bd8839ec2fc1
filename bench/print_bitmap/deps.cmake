# The page is made in code from engine pictures; the bitmap target lives in print.
target_link_libraries(bench_${n} PRIVATE print composite images engine_imaging Qt6::Widgets)
