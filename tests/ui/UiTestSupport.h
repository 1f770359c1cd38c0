// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests of real windows on Qt's offscreen platform.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>

class QWidget;

/// Delivers what is pending: posted events, layout requests, repaints.
void Settle();

/// Shows Window and waits (bounded) until the platform has exposed it.
void ShowAndWait(QWidget &Window);

/// What Widget looks like now, at one device pixel per logical pixel.
QImage GrabImage(QWidget &Widget);

/// The number of pixels of Rect in Image whose colour is not Argb.
int PixelsOtherThan(const QImage &Image, const QRect &Rect, std::uint32_t Argb);

/// The lines written to standard error while it was captured.
int LineCount(const std::string &Text);
