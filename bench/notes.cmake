# The notes button's check after every scroll: the count of a record's notes through the
# embedded server beside sqlite3 answering the same question through the index it needs.
if(TARGET orv_appserver)
  find_package(SQLite3 REQUIRED)
  orv_benchmark(bench_notes
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/notes_check.cpp
    DEPS orv_notes orv_data orv_appserver SQLite::SQLite3 Qt6::Widgets)
endif()
