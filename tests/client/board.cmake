# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop's window and drawing clients in one process on loopback, pictures compared with
# tolvane-render.
tolvane_add_test(board_test Board_test.cpp ToolProcess.cpp) # the UI support brings the main
target_link_libraries(board_test PRIVATE tolvane::app tolvane_draw_client tolvane::board_file tolvane_ui_test_support
                      tolvane_test_wait Qt6::Widgets)
target_compile_definitions(board_test PRIVATE TOLVANE_RENDER="$<TARGET_FILE:tolvane-render>")
add_dependencies(board_test tolvane-render)
