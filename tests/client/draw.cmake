# SPDX-License-Identifier: GPL-3.0-or-later
find_package(Qt6 REQUIRED COMPONENTS Test)
# The drawing client's window, offscreen, against an in-process test desktop.
tolvane_add_test(draw_client_test DrawClient_test.cpp QtTestMain.cpp)
target_link_libraries(draw_client_test PRIVATE tolvane_draw_client tolvane_test_desktop Qt6::Widgets Qt6::Test)
# Its start as a process: without a display it says so in one line.
add_test(NAME tolvane-draw_command_line
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/draw_command_line_test.sh $<TARGET_FILE:tolvane-draw>)
set_tests_properties(tolvane-draw_command_line PROPERTIES TIMEOUT 120)
# The smoothing alone: no window, no link.
tolvane_add_test(stroke_smoother_test StrokeSmoother_test.cpp)
target_link_libraries(stroke_smoother_test PRIVATE tolvane_draw_client)
# Its strokes in flight over the board, on the desktop's word alone.
tolvane_add_test(strokes_in_flight_test StrokesInFlight_test.cpp)
target_link_libraries(strokes_in_flight_test PRIVATE tolvane_draw_client)
# Which of its strokes a board lacks, as a board is told.
tolvane_add_test(missing_strokes_test MissingStrokes_test.cpp)
target_link_libraries(missing_strokes_test PRIVATE tolvane_draw_client)
