# Benchmarks of the application server core on SQLite: provider reads and applies through the
# server, each beside the raw SQLite loop that gives the same rows.
find_package(SQLite3 REQUIRED)
orv_benchmark(bench_appserver_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_core/CoreBench.cpp
  DEPS orv_appserver SQLite::SQLite3)
