target_link_libraries(bench_${n} PRIVATE images document controls engine_imaging platform_storage platform_ui JPEG::JPEG PkgConfig::LIBDEFLATE)
