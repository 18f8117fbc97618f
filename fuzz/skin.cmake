# Skin class files (with base classes) and the text styles they hold.
pz_add_fuzz(skin_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkinFuzz.cpp LINK toolkit)
