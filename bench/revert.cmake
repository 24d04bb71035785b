# Reverting a group update of many grades (preview and revert) beside the group update itself,
# on SQLite and, with ORV_TEST_PG_URI, on PostgreSQL.
if(TARGET orv_appserver AND TARGET orv_testsupport_db)
  orv_benchmark(orv_bench_revert
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/revert.cpp
    DEPS orv_appserver orv_testsupport_db Qt6::Core)
endif()
