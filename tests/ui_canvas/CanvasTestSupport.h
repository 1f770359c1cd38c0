// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the canvas tests: the scene tests' builders and an image comparison.
#pragma once

#include "SceneTestSupport.h"

#include <QImage>

#include <string>

/// A stroke that zigzags across the whole canvas in 256 segments, so each such stroke's
/// checkpoint is a full frame.
TSceneAction CanvasWideZigzag();

/// Empty when the images are equal byte for byte, else what differs.
std::string ImageDifference(const QImage &Actual, const QImage &Expected);
