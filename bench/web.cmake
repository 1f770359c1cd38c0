# SPDX-License-Identifier: GPL-3.0-or-later
# The drawing page's latency: a touch in Chromium to the changed pixels of the desktop's
# window, beside a plain WebSocket echo in the same run. A program of its own: it drives a
# browser through Node (web_bench.js).
add_executable(bench_web ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp)
tolvane_set_warnings(bench_web)
target_link_libraries(bench_web PRIVATE tolvane::app Qt6::WebSockets)
target_compile_definitions(bench_web PRIVATE TOLVANE_WEB_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/web_bench.js")
