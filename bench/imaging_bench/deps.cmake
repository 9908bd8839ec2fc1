pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(bench_${n} PRIVATE engine_imaging PkgConfig::TURBOJPEG)
