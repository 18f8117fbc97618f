# The main program's start until its first frame reaches a waiting camera client, against
# gst-launch-1.0 pushing one test picture; runs under an X display (xvfb-run -a).
if(TARGET pelzora)
  pz_add_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp $<TARGET_OBJECTS:bench_programs> LINK pipeline)
  add_dependencies(startup_bench pelzora)
endif()
