# The mail merge's data file for 100,000 rows with its progress form, beside a plain writer of
# the same bytes from the same values.
orv_benchmark(bench_merge
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_merge.cpp
  DEPS orv_merge orv_data Qt6::Widgets)
