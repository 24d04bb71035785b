# The mail merge's data file for 100,000 rows with its progress form, beside the same walk and
# the same text written the same way without the form.
orv_benchmark(bench_merge
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_merge.cpp
  DEPS orv_merge orv_data Qt6::Widgets)
