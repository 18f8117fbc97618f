# The recorder's option file "Zorvex2.ini" (a file the user edits).
if(TARGET recorder_core)
  pz_add_fuzz(recorder_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_options.cpp LINK recorder_core)
endif()
