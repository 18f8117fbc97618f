# The interactive overlays (scrolling text, analog clock, object) on a 1280 x 720 frame against
# the shared copy baseline, the object also against the paste of its scaled picture.
pz_add_bench(overlays_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/OverlaysBench.cpp LINK effects pipeline pz_opencv Qt6::Gui)
add_dependencies(overlays_bench pelzora-data)
