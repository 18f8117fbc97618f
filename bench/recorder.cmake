# The recorder's capture engine (zorvex2-capture) beside ffmpeg's x11grab recording the same
# moving screen of its own Xvfb, each a child process; CPU time and dropped frames as counters.
if(TARGET zorvex2-capture)
  pz_add_bench(recorder_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecorderBench.cpp LINK PkgConfig::X11LIBS)
  target_compile_definitions(recorder_bench PRIVATE PZ_BENCH_SCRATCH_DIR="${CMAKE_BINARY_DIR}/bench-scratch"
                             PZ_ZORVEX2_CAPTURE="$<TARGET_FILE:zorvex2-capture>")
  add_dependencies(recorder_bench zorvex2-capture)
endif()
