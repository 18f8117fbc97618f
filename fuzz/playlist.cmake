# The playlist file reader, on whatever bytes a playlist file may hold.
pz_add_fuzz(playlist_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaylistFuzz.cpp LINK pipeline)
