# Video sources: a sample into the grabber's frame and, once it is in the tree, a desktop
# capture, each against the shared frame copies.
set(sources_bench_files ${CMAKE_CURRENT_LIST_DIR}/SourcesBench.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/DesktopBench.cpp)
  list(APPEND sources_bench_files ${CMAKE_CURRENT_LIST_DIR}/DesktopBench.cpp)
endif()
pz_add_bench(sources_bench SOURCES ${sources_bench_files} LINK pipeline PkgConfig::GST PkgConfig::X11LIBS)
