target_link_libraries(bench_${n} PRIVATE document images)
