target_link_libraries(bench_${n} PRIVATE platform_icm PkgConfig::LCMS2)
