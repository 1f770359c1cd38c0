// SPDX-License-Identifier: GPL-3.0-or-later
// Replaying recorded canvas commands onto any TCanvas.
#pragma once

#include "CanvasCommand.h"

#include <span>

/// Applies Commands in order to Canvas. The pen carries over from whatever Canvas holds, so a
/// run split in pieces replays as one.
void ReplayCommands(std::span<const TCanvasCommand> Commands, TCanvas &Canvas);
