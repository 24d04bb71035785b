# The levels screen's remote functions on a large SQLite company: what other users changed since
# a visit, and a grade name compared with every grade of its level, each beside the plain SQLite
# read of the same rows.
find_package(SQLite3 REQUIRED)
orv_benchmark(bench_appserver_visits
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_visits/VisitsBench.cpp
  DEPS orv_appserver orv_platform SQLite::SQLite3)
