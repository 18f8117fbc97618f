# The effect panes against Qt's own widgets showing the same things.
pz_add_bench(effects_ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsUiBench.cpp LINK pelzora_ui effects Qt6::Widgets)
