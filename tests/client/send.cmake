# SPDX-License-Identifier: GPL-3.0-or-later
# tolvane-send as a process against in-process test desktops on loopback.
add_library(tolvane_test_desktop STATIC TestDesktop.cpp)
target_include_directories(tolvane_test_desktop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tolvane_test_desktop PUBLIC tolvane::scene tolvane::tether tolvane_test_wait Qt6::Network)

tolvane_add_test(send_tool_test SendTool_test.cpp ToolProcess.cpp QtTestMain.cpp)
target_link_libraries(send_tool_test PRIVATE tolvane_test_desktop tolvane::recording tolvane::version Qt6::Widgets Qt6::Network)
target_compile_definitions(send_tool_test PRIVATE TOLVANE_SEND="$<TARGET_FILE:tolvane-send>")
add_dependencies(send_tool_test tolvane-send)

tolvane_add_test(encryption_test Encryption_test.cpp Relays.cpp ToolProcess.cpp QtTestMain.cpp)
target_link_libraries(encryption_test PRIVATE tolvane_test_desktop tolvane::admission tolvane::recording Qt6::Widgets Qt6::Network)
target_compile_definitions(encryption_test PRIVATE TOLVANE_SEND="$<TARGET_FILE:tolvane-send>")
add_dependencies(encryption_test tolvane-send)
