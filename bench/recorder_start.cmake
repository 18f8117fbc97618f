# The recorder's start until it records (zorvex2 -recx -hidden, Status read with inotify)
# against ffmpeg's x11grab taking one frame; runs under an X display (xvfb-run -a).
if(TARGET zorvex2)
  pz_add_bench(recorder_start_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecorderStartBench.cpp)
  add_dependencies(recorder_start_bench zorvex2)
endif()
