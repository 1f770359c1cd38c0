# SPDX-License-Identifier: GPL-3.0-or-later
# The drawing page's latency: a touch in Chromium to the changed pixels of the desktop's
# window, beside a plain WebSocket echo in the same run. A program of its own: it drives a
# browser through Node (web_bench.js).
add_executable(bench_web ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp)
tolvane_set_warnings(bench_web)
target_link_libraries(bench_web PRIVATE tolvane::app Qt6::WebSockets)
target_compile_definitions(bench_web PRIVATE TOLVANE_WEB_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/web_bench.js")

# The board on every page: join time and bytes for large boards, and a stroke reaching 1 and
# 16 watching pages, beside a WebSocket echo (board_join_bench.js drives Chromium).
add_executable(bench_board_join ${CMAKE_CURRENT_LIST_DIR}/board_join_bench.cpp)
tolvane_set_warnings(bench_board_join)
target_include_directories(bench_board_join PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_board_join PRIVATE tolvane::app Qt6::WebSockets)
target_compile_definitions(bench_board_join PRIVATE TOLVANE_BOARD_JOIN_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/board_join_bench.js")
