# The copy of levels and grades between companies through the embedded server, beside one
# INSERT ... SELECT of the same rows.
if(TARGET orv_appserver)
  find_package(SQLite3 REQUIRED)
  orv_benchmark(bench_companies
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/companies_copy.cpp
    DEPS orv_appserver SQLite::SQLite3 Qt6::Core)
endif()
