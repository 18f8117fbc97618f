# The recorder's AVI writer beside plain write() of the same bytes to the same file system.
# Its files go to a scratch folder under the build folder and are deleted after each round.
if(TARGET recorder_core)
  pz_add_bench(avi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AviBench.cpp LINK recorder_core)
  target_compile_definitions(avi_bench PRIVATE PZ_BENCH_SCRATCH_DIR="${CMAKE_BINARY_DIR}/bench-scratch")
endif()
