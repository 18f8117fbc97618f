# The effect panes and dialogs, offscreen: installing a dynamic background through the
# add-effect dialog against GStreamer's own transcoding of the same clip.
pz_add_bench(effects_ui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsUiInstallBench.cpp
             LINK pelzora_ui app_model Qt6::Widgets)
