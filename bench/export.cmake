# The spreadsheet export: 100,000 rows x 8 columns to .xlsx through TvxExcelExport, beside a
# plain libxlsxwriter program writing the same cells, and beside LibreOffice headless
# converting the same data from CSV (installed by scripts/install-deps.sh --bench).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
orv_benchmark(bench_export
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_xlsx.cpp
  DEPS orv_export PkgConfig::BENCH_XLSXWRITER Qt6::Widgets)
