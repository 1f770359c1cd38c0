# SPDX-License-Identifier: GPL-3.0-or-later
# The retained canvas beside a full replay, and the scene's render through TPainterCanvas
# beside raw QPainter; included by bench/CMakeLists.txt when the Qt layers are built.
tolvane_add_bench(bench_retained retained_bench.cpp)
target_link_libraries(bench_retained PRIVATE tolvane::ui_canvas tolvane::scene Qt6::Gui)

# One kept stroke at widths 2 to 20000: a program of its own, as its slow cases are projected.
add_executable(bench_wide_stroke ${CMAKE_CURRENT_LIST_DIR}/wide_stroke_bench.cpp)
tolvane_set_warnings(bench_wide_stroke)
target_link_libraries(bench_wide_stroke PRIVATE tolvane::ui_canvas tolvane::scene Qt6::Gui)
