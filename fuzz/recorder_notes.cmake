# The screen-notes file ".scn" (files users exchange).
if(TARGET recorder_notes_store)
  pz_add_fuzz(recorder_notes SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_notes.cpp LINK recorder_notes_store)
endif()
