# Effect packages come from downloads and from other programs: open, list and extract them.
pz_add_fuzz(package_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageFuzz.cpp LINK effects pipeline)
