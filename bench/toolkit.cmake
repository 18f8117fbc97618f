# The toolkit's drawing manager: a 64-band gradient and a blurred soft shadow against the
# shared copy baseline of the same size.
pz_add_bench(toolkit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToolkitBench.cpp LINK toolkit)
