# The program's message box from its entry point to its first painted frame against a
# QMessageBox with the same texts, both on the offscreen platform.
pz_add_bench(msgbox_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MsgBoxBench.cpp LINK toolkit Qt6::Widgets)
