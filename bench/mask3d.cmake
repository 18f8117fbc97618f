# The head tracker against face detection on the tracker's frame, and a 3D mask against the
# bare OpenGL round trip of its frame, on the face photograph of the install script.
pz_add_bench(mask3d_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Mask3DBench.cpp ${CMAKE_SOURCE_DIR}/tests/effects/masks3d/FacePicture.cpp
  LINK effects pipeline pz_opencv Qt6::Gui)
target_compile_definitions(mask3d_bench PRIVATE PELZORA_FACE_PICTURE="${PELZORA_FACE_PICTURE}")
add_dependencies(mask3d_bench pelzora-data)
