target_link_libraries(bench_${n} PRIVATE exchange orders document)
