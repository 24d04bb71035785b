# The preview of a group update beside the count that the screens asked for before it, on a
# SQLite demo database with a large company.
orv_benchmark(bench_appserver_preview
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_preview.cpp
  DEPS orv_appserver)
