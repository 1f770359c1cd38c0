# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmarks of the tethering layer on loopback, beside a plain TCP round trip of the same bytes.
tolvane_add_bench(bench_tether tether_bench.cpp)
target_link_libraries(bench_tether PRIVATE tolvane::tether)
