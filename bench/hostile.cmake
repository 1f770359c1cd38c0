# SPDX-License-Identifier: GPL-3.0-or-later
# Attacks on the real desktop from many loopback addresses (bench/hostile_desktop.sh starts
# the desktop on Xvfb in a network namespace of its own and prints one figure per attack).
add_executable(bench_hostile_desktop ${CMAKE_CURRENT_LIST_DIR}/hostile_desktop.cpp)
tolvane_set_warnings(bench_hostile_desktop)
target_include_directories(bench_hostile_desktop PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_hostile_desktop PRIVATE tolvane::tether tolvane::admission tolvane::ink tolvane::scene Qt6::Network)
