# SPDX-License-Identifier: GPL-3.0-or-later
# The board's request path with its journal, on a small board and on a full one.
tolvane_add_bench(bench_board ${CMAKE_CURRENT_LIST_DIR}/board_bench.cpp)
target_link_libraries(bench_board PRIVATE tolvane::board)

# The board told to a device that joins: packed, unpacked, beside its plain bytes.
tolvane_add_bench(bench_board_view ${CMAKE_CURRENT_LIST_DIR}/board_view_bench.cpp)
target_link_libraries(bench_board_view PRIVATE tolvane::board)

# What following pages cost the desktop per message: 0, 1 and 16 over loopback WebSockets.
tolvane_add_bench(bench_board_feed ${CMAKE_CURRENT_LIST_DIR}/board_feed_bench.cpp)
target_link_libraries(bench_board_feed PRIVATE tolvane::app Qt6::WebSockets)
