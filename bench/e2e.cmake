# The desktop-to-camera road end to end (pelzora and pelzora-vcam against gst-launch-1.0), in
# CPU seconds; starts its own Xvfb. Reads the camera's frames back with the tests' helpers.
if(TARGET pelzora AND TARGET pelzora-vcam AND TARGET test_support)
  pz_add_bench(e2e_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/E2eBench.cpp $<TARGET_OBJECTS:bench_programs>
               LINK pipeline test_support PkgConfig::X11LIBS)
  add_dependencies(e2e_bench pelzora pelzora-vcam)
endif()
