# The self-painted controls (icon list, skinned button) against Qt's own widgets of the same
# size, each drawn whole by QWidget::render().
pz_add_bench(controls_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlsBench.cpp LINK toolkit)
