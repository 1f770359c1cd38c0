# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzz targets of the tethering layer's parsers of untrusted LAN input (included by
# fuzz/CMakeLists.txt when the Qt layers are built).
tolvane_add_fuzzer(fuzz_tether_datagram SOURCES fuzz_tether_datagram.cpp LIBRARIES tolvane::tether)
tolvane_add_fuzzer(fuzz_tether_frame SOURCES fuzz_tether_frame.cpp LIBRARIES tolvane::tether)

# The drawing page's text messages (tolvane::web).
tolvane_add_fuzzer(fuzz_web_message SOURCES fuzz_web_message.cpp LIBRARIES tolvane::web)
# The seal on every message of a joined page's socket.
tolvane_add_fuzzer(fuzz_web_seal SOURCES fuzz_web_seal.cpp LIBRARIES tolvane::web)
# The client's reading of the desktop's surface size.
tolvane_add_fuzzer(fuzz_desktop_surface SOURCES fuzz_desktop_surface.cpp LIBRARIES tolvane::desktop_link)
# A client's reading of what the desktop tells it of the board (tolvane::board).
tolvane_add_fuzzer(fuzz_board_view SOURCES fuzz_board_view.cpp LIBRARIES tolvane::board)
