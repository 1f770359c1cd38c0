// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line progress bar on a terminal; silent when standard error is not one.
#pragma once

#include <cstddef>

class TProgressBar {
public:
  /// Shows nothing unless Enabled and standard error is a terminal.
  TProgressBar(std::size_t Total, bool Enabled);
  ~TProgressBar();
  TProgressBar(const TProgressBar &) = delete;
  TProgressBar &operator=(const TProgressBar &) = delete;

  void Update(std::size_t Done);

private:
  std::size_t fTotal;
  bool fShown;
  int fLastPercent = -1;
};
