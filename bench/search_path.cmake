# The volume search path built on the sample network at 10,000 and 100,000
# segments in one run: its time grows as the network does.
tessawin_bench(search_path_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_path_bench.cpp
  LIBS tw_sections tw_samplegen)
target_compile_definitions(search_path_bench PRIVATE SAMPLE_DESCRIPTION="${CMAKE_SOURCE_DIR}/sample/network.txt")
