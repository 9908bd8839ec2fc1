target_link_libraries(bench_${n} PRIVATE images document platform_imaging platform_storage)
