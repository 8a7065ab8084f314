# Converting a geometry Jet file of 10,000,000 points in a real file's order:
# our copy, with the indexes the geometry module opens it with, against
# mdbtools' own pipeline (mdb-export into sqlite3 .import), and the open of
# the cached copy; and the first open through an analyst's first narrow and
# first wide nearest-location search, beside the same pipeline.
tessawin_bench(db_import_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_import_bench.cpp LIBS tw_db tw_inventory tw_jetwriter)
