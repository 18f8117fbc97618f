# The version check's answer parser (the answer comes from the network).
if(TARGET recorder_versioncheck)
  pz_add_fuzz(recorder_vcheck SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_vcheck.cpp LINK recorder_versioncheck)
endif()
