# SPDX-License-Identifier: GPL-3.0-or-later
# Live ink: pen to pixel over loopback and the desktop's cost per progress message; a
# program of its own, as it drives the real window's event loop.
add_executable(bench_ink ${CMAKE_CURRENT_LIST_DIR}/ink_bench.cpp)
tolvane_set_warnings(bench_ink)
target_link_libraries(bench_ink PRIVATE tolvane::app tolvane::desktop_link)

# The window's thread under hostile live ink: a flood of wide messages, one huge one.
add_executable(bench_ink_flood ${CMAKE_CURRENT_LIST_DIR}/ink_flood_bench.cpp)
tolvane_set_warnings(bench_ink_flood)
target_link_libraries(bench_ink_flood PRIVATE tolvane::app)

# A pen's stroke with widths beside the same stroke without: decoded, kept and drawn.
tolvane_add_bench(bench_pressure ${CMAKE_CURRENT_LIST_DIR}/pressure_bench.cpp)
target_link_libraries(bench_pressure PRIVATE tolvane::ui_canvas tolvane::scene Qt6::Gui)
