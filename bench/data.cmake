# The data layer: opening 100,000 rows of BE_NIVES through the client dataset (embedded server)
# beside stepping them with sqlite3, 10,000 posts with automatic apply beside autocommit
# INSERTs, and the memory the open rows take beside the raw size of their values.
if(TARGET orv_appserver)
  find_package(SQLite3 REQUIRED)
  orv_benchmark(bench_data
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_client.cpp
    DEPS orv_data orv_appserver SQLite::SQLite3)
endif()

# The same through the daemon on PostgreSQL, beside libpq (needs ORV_TEST_PG_URI at run time).
if(TARGET orv_appserver AND TARGET orvane-appserver)
  find_package(PostgreSQL REQUIRED)
  orv_benchmark(bench_data_daemon_pg
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_daemon_pg.cpp
    DEPS orv_data orv_appserver PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(bench_data_daemon_pg orvane-appserver)
endif()
