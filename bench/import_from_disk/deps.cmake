target_link_libraries(bench_${n} PRIVATE images document controls platform_imaging platform_storage platform_ui)
