// SPDX-License-Identifier: GPL-3.0-or-later
// A built-in sample drawing: a few strokes in several colours and widths on a dark ground.
#pragma once

#include "scene/uScene.h"

#include <vector>

/// The actions of the sample drawing, in the order a client would send them.
[[nodiscard]] std::vector<TSceneAction> SampleDrawing();
