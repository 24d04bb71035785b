# The levels import: a file of 20,000 grades read as a workbook and as text, a zip bomb refused,
# and the server's preview and apply of the same rows on SQLite.
if(TARGET orv_import AND TARGET orv_appserver)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_IMPORT_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  pkg_check_modules(BENCH_IMPORT_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  orv_benchmark(bench_import
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_levels.cpp
    DEPS orv_import orv_appserver PkgConfig::BENCH_IMPORT_XLSXWRITER PkgConfig::BENCH_IMPORT_LIBZIP)
endif()
