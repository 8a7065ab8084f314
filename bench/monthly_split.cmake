# The monthly split of a generated 1,000,000-row, 29-column extract beside
# the same month workbooks' cells written by libxlsxwriter on one thread.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
tessawin_bench(monthly_split_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/monthly_split_bench.cpp
  LIBS tw_collisions tw_office tw_samplegen PkgConfig::XLSXWRITER)
target_compile_definitions(monthly_split_bench PRIVATE SAMPLE_DESCRIPTION="${CMAKE_SOURCE_DIR}/sample/network.txt")
