# The frame channel's write and the virtual camera's colour conversion on a 1280 x 720 frame,
# against the shared frame copy and against libswscale doing the same conversion.
pz_add_bench(channel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelBench.cpp
             LINK pipeline vcam PkgConfig::FFMPEG)
