# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmarks of the tethering layer on loopback, over TLS, beside a plain TCP round trip of the
# same bytes, and the time a remembered device takes to join.
tolvane_add_bench(bench_tether tether_bench.cpp)
target_link_libraries(bench_tether PRIVATE tolvane::tether tolvane::admission)
