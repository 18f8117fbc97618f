# The effects library's kinds, face masks and background replacement beside the plain OpenCV
# calls they amount to. The face cases read the face photograph (decoded with OpenCV's codecs,
# in the benchmark only) and the data tree's cascades.
if(TARGET glimmet)
  pz_add_bench(glimmet_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlimmetBench.cpp ${CMAKE_CURRENT_LIST_DIR}/GlimmetFaceBench.cpp
            ${CMAKE_SOURCE_DIR}/glimmet/LensTables.cpp ${CMAKE_SOURCE_DIR}/tests/glimmet/FacePicture.cpp
    LINK pz_opencv opencv_objdetect opencv_imgcodecs ${CMAKE_DL_LIBS})
  target_compile_definitions(glimmet_bench PRIVATE PELZORA_FACE_PICTURE="${PELZORA_FACE_PICTURE}")
  add_dependencies(glimmet_bench glimmet pelzora-data)
endif()
