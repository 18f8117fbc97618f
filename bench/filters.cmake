# The built-in pixel filters on a 1280 x 720 frame, against the shared frame copy.
pz_add_bench(filters_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FiltersBench.cpp LINK effects pipeline pz_opencv)
add_dependencies(filters_bench pelzora-data)
