# The colour and zoom effects on a 1280 x 720 frame, against the shared frame copy.
pz_add_bench(effects_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsBench.cpp LINK effects pipeline pz_opencv)
