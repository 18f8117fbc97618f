# Mask textures are TGA files of the data tree that users may replace: decode any bytes.
pz_add_fuzz(tga_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/TgaFuzz.cpp LINK effects)
