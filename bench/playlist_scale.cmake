# The main program's start and end with thousands of pictures in its lists, against an empty
# profile; runs under an X display and a session bus.
if(TARGET pelzora)
  pz_add_bench(playlist_scale_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaylistScaleBench.cpp $<TARGET_OBJECTS:bench_programs>
               LINK pipeline Qt6::Gui)
  add_dependencies(playlist_scale_bench pelzora)
endif()
