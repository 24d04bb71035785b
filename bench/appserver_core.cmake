# Benchmarks of the application server core on SQLite: provider reads and applies through the
# server, each beside the raw SQLite loop that gives the same rows.
find_package(SQLite3 REQUIRED)
orv_benchmark(bench_appserver_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_core/CoreBench.cpp
  DEPS orv_appserver SQLite::SQLite3)

# The employees' studies: the usage counts of a large company and what keeping the studies
# costs the delete of a grade, beside a server whose studies table is empty.
orv_benchmark(bench_appserver_studies
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_core/StudiesBench.cpp
  DEPS orv_appserver)
