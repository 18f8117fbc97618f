# The file panes and the playlist pane on the real model against Qt's own widgets and image
# reader doing the same visible work.
pz_add_bench(panes_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanesBench.cpp LINK pelzora_ui app_model Qt6::Widgets)
