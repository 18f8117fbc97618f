# The markup drawer against Qt's rich text on the same texts, both measured and painted with
# real fonts on the offscreen platform.
pz_add_bench(markup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MarkupBench.cpp LINK toolkit Qt6::Widgets)
