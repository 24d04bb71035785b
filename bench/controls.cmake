# The data grid: one page step through 100,000 rows (cursor move, grid following, repaint of
# the rows on screen), beside a plain QTableView over a trivial model of the same size.
orv_benchmark(bench_controls
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_grid.cpp
  DEPS orv_controls Qt6::Test)
