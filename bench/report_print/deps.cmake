# The report generator lives in orders; its device comes from the printer driver layer.
target_link_libraries(bench_${n} PRIVATE orders print platform_printing Qt6::Widgets)
