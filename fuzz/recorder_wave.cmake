# The recorder's click-sound files (WAVE files the user may replace in the data folder).
if(TARGET recorder_capture)
  pz_add_fuzz(recorder_wave SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_wave.cpp LINK recorder_capture)
endif()
