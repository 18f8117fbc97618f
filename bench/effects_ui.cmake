# The effect panes and dialogs, offscreen: the browser against Qt's own widgets showing the
# same things, and installing a dynamic background through the add-effect dialog against
# GStreamer's own transcoding of the same clip.
pz_add_bench(effects_ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsUiBench.cpp
             ${CMAKE_CURRENT_LIST_DIR}/EffectsUiInstallBench.cpp LINK pelzora_ui effects app_model Qt6::Widgets)
