# The composition of one layer, one layer with the colour tables, and picture in picture at
# 1280 x 720, against the shared frame copy; the output's change of size on the real pump, with
# a test-pattern camera and a 3D mask, against the copy of a 1920 x 1080 frame.
pz_add_bench(compose_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComposeBench.cpp LINK pipeline pz_opencv)
add_dependencies(compose_bench pelzora-data)  # the mask's pictures and face cascade
