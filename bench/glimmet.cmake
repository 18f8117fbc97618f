# The effects library's colour and lens kinds beside the plain OpenCV calls they amount to.
if(TARGET glimmet)
  pz_add_bench(glimmet_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlimmetBench.cpp ${CMAKE_SOURCE_DIR}/glimmet/LensTables.cpp
    LINK pz_opencv ${CMAKE_DL_LIBS})
  add_dependencies(glimmet_bench glimmet)
endif()
