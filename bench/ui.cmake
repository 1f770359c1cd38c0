# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop window's startup and memory: a program of its own (not Google Benchmark), as
# it times whole processes from their start to the window's first paint.
add_executable(bench_ui_startup ${CMAKE_CURRENT_LIST_DIR}/ui_startup_bench.cpp)
tolvane_set_warnings(bench_ui_startup)
target_link_libraries(bench_ui_startup PRIVATE tolvane::app)


# The full-screen benchmark on Xvfb (bench/ui_fullscreen_e2e.sh) sends a recording this writes.
add_executable(bench_ui_big_recording ${CMAKE_CURRENT_LIST_DIR}/ui_big_recording.cpp)
tolvane_set_warnings(bench_ui_big_recording)
target_link_libraries(bench_ui_big_recording PRIVATE tolvane::recording)

# A quick smoke of that benchmark among the end-to-end tests: 20,000 points, enough to go to
# the worker threads; the crisp full-screen picture must match tolvane-render's.
if(TOLVANE_BUILD_TESTS)
  add_test(NAME ui_fullscreen_e2e_smoke
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own-loopback.sh ${CMAKE_CURRENT_LIST_DIR}/ui_fullscreen_e2e.sh
                   ${CMAKE_BINARY_DIR} 20 1000 1280x800)
  set_tests_properties(ui_fullscreen_e2e_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS e2e
                       RESOURCE_LOCK tolvane_desktop_ports
                       ENVIRONMENT TOLVANE_E2E_LOCKED=1)
endif()
