# The levels report to PDF for 10,000 grades, beside a plain QPdfWriter loop that walks the
# same datasets and draws the same text, fills and lines on the same pages.
orv_benchmark(bench_reports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_pdf.cpp
  DEPS orv_reports orv_report_engine orv_data Qt6::Gui)
