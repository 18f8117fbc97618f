# The composition of one layer, one layer with the colour tables, and picture in picture at
# 1280 x 720, against the shared frame copy.
pz_add_bench(compose_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComposeBench.cpp LINK pipeline pz_opencv)
