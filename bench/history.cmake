# The levels as of a moment over 100,000 logged changes, beside the plain read of the same log
# rows, on SQLite and (with ORV_TEST_PG_URI) PostgreSQL.
if(TARGET orv_appserver)
  find_package(PostgreSQL REQUIRED)
  find_package(SQLite3 REQUIRED)
  orv_benchmark(orv_bench_history_asof
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_asof.cpp
    DEPS orv_appserver PostgreSQL::PostgreSQL SQLite::SQLite3 Qt6::Core)
endif()
