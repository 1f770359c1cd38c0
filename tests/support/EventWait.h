// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded waits that keep the Qt event loop running, for tests of asynchronous parts.
#pragma once

#include <chrono>
#include <functional>

/// Runs the event loop until Done() holds or Timeout passes; returns Done().
bool WaitUntil(const std::function<bool()> &Done, std::chrono::milliseconds Timeout = std::chrono::milliseconds(3000));
