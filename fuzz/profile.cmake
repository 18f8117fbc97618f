# The settings profile's loader, on whatever bytes a profile file may hold.
pz_add_fuzz(profile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFuzz.cpp LINK app)
