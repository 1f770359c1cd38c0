# SPDX-License-Identifier: GPL-3.0-or-later
find_package(Qt6 REQUIRED COMPONENTS Test)
# The drawing client's window, offscreen, against an in-process test desktop.
tolvane_add_test(draw_client_test DrawClient_test.cpp QtTestMain.cpp)
target_link_libraries(draw_client_test PRIVATE tolvane_draw_client tolvane_test_desktop Qt6::Widgets Qt6::Test)
