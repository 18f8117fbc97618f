# Pasting and fitting pictures into frames, against a frame copy.
pz_add_bench(utils_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtilsBench.cpp LINK app)
