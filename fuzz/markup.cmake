# The markup drawer on any text a message may carry: measured and painted.
pz_add_fuzz(markup_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/MarkupFuzz.cpp LINK toolkit)
