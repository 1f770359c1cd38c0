// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a window program: one plain line, not Qt's abort, when there is no display.
#pragma once

/// Whether Qt will find a display: a platform was named (-platform, QT_QPA_PLATFORM), or an
/// X or Wayland display is set.
[[nodiscard]] bool HasDisplay(int Argc, char **Argv);

/// While alive, holds back Qt's messages: a display that is set but cannot be opened ends in
/// several lines and a fatal one about reinstalling, where one line saying what is wrong
/// helps more. On that fatal message it prints NoDisplay and exits 1. Made just before the
/// application and dropped just after it, when it writes out what it held.
class TStartupMessages {
public:
  /// NoDisplay must live as long as the program (a string literal).
  explicit TStartupMessages(const char *NoDisplay);
  ~TStartupMessages();
  TStartupMessages(const TStartupMessages &) = delete;
  TStartupMessages &operator=(const TStartupMessages &) = delete;
};
