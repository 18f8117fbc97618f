# The recorder's compressors on one 1080p frame, beside the shared memcpy baseline: what the
# writer spends on a frame, and so what a stop that writes the ring's frames waits at most.
if(TARGET recorder_capture)
  pz_add_bench(recorder_compress_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecorderCompressBench.cpp
               LINK recorder_capture)
endif()
