# The application server's transport and daemon: wire encodings, and sessions and queries per
# second against the daemon on PostgreSQL beside libpq (bench/appserver_pgbench.sh adds pgbench).
orv_benchmark(orv_bench_appserver_wire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_wire.cpp
  DEPS orv_transport)

if(TARGET orv_appserver AND TARGET orv_appserver_grpc AND TARGET orvane-appserver)
  find_package(PostgreSQL REQUIRED)
  orv_benchmark(orv_bench_appserver_daemon
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_daemon.cpp
    DEPS orv_appserver orv_transport orv_bench_echo_proto PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(orv_bench_appserver_daemon orvane-appserver orv_bench_echo_server)
  # 64 clients against 1, 2 and 4 daemons on one database.
  orv_benchmark(orv_bench_appserver_scaleout
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_scaleout.cpp
    DEPS orv_appserver orv_transport PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(orv_bench_appserver_scaleout orvane-appserver)
endif()

if(TARGET orv_appserver_pg)
  find_package(PostgreSQL REQUIRED)
  orv_benchmark(orv_bench_appserver_pgfetch
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_pgfetch.cpp
    DEPS orv_appserver_pg PostgreSQL::PostgreSQL)
endif()

# Load: 200 sessions for 60 s against the daemon on PostgreSQL (errors, calls per second,
# latency percentiles, the daemon's memory); needs ORV_TEST_PG_URI at run time.
if(TARGET orv_appserver AND TARGET orvane-appserver)
  orv_benchmark(orv_load_sessions
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_sessions.cpp
    DEPS orv_appserver orv_transport PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(orv_load_sessions orvane-appserver)
endif()

# Memory: the daemon's resident memory around 100 messages near its receive limit.
if(TARGET orv_appserver AND TARGET orvane-appserver)
  orv_benchmark(orv_bench_daemon_memory
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/daemon_memory.cpp
    DEPS orv_appserver orv_transport PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(orv_bench_daemon_memory orvane-appserver)
endif()

# Stalled readers: a victim's latency beside 8 reads whose readers stopped.
if(TARGET orv_appserver AND TARGET orvane-appserver)
  orv_benchmark(orv_bench_daemon_stalled
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/daemon_stalled.cpp
    DEPS orv_appserver orv_transport PostgreSQL::PostgreSQL Qt6::Core)
  add_dependencies(orv_bench_daemon_stalled orvane-appserver)
endif()

# Faults: the daemon killed at random moments during single-row applies; every change must
# land exactly once (not a benchmark: it prints what it found).
if(TARGET orv_appserver AND TARGET orvane-appserver AND TARGET orv_data)
  find_package(PostgreSQL REQUIRED)
  add_executable(orv_fault_kill ${CMAKE_CURRENT_LIST_DIR}/fault_kill.cpp)
  target_link_libraries(orv_fault_kill PRIVATE orv_data orv_appserver PostgreSQL::PostgreSQL
                                               Qt6::Core)
  orv_warnings(orv_fault_kill)
  add_dependencies(orv_fault_kill orvane-appserver)
endif()

# Failover: applies through the loss of the primary PostgreSQL under Patroni, and applies per
# second with and without a synchronous standby (driven by scripts/failover-test.sh).
if(TARGET orv_appserver AND TARGET orvane-appserver AND TARGET orv_data)
  find_package(PostgreSQL REQUIRED)
  add_executable(orv_failover_applies ${CMAKE_CURRENT_LIST_DIR}/failover_applies.cpp)
  target_link_libraries(orv_failover_applies PRIVATE orv_data PostgreSQL::PostgreSQL Qt6::Core)
  orv_warnings(orv_failover_applies)
  add_dependencies(orv_failover_applies orvane-appserver)
endif()
