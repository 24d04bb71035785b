# Loading the levels screen through the module's exports (embedded and through the daemon).
orv_benchmark(orv_bench_module
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_load.cpp
  DEPS orv_testhost orv_host orv_platform_ui Qt6::Widgets)
add_dependencies(orv_bench_module QBeNives QOpError)
