# The recorder's GIF decoder (the advert picture comes from the network).
if(TARGET recorder_core)
  pz_add_fuzz(recorder_gif SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_gif.cpp LINK recorder_core)
endif()
