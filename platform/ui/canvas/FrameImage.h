// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-surface images over memory chosen for how their first write costs.
#pragma once

#include <QImage>

/// A new image of Size and Format, uninitialized, over memory aligned for the system's large
/// pages and marked for them when it is that big: the first write into a fresh frame then
/// takes one fault per 2 MB instead of one per 4 KB, which on the machines measured here
/// was 30 ms for a 1080p frame and 8 ms with large pages, on the window's thread.
[[nodiscard]] QImage NewFrameImage(QSize Size, QImage::Format Format);

/// A new premultiplied ARGB image, transparent, over memory the system hands over zeroed as
/// it is first touched (transparent is all zero bytes): nothing is filled, so a full-surface
/// layer costs only the pages drawn on. Filling 8 MB of fresh pages took 40 ms at 1080p here.
[[nodiscard]] QImage NewTransparentImage(QSize Size);

class QPainter;

/// Copies Rect of From into To with its top left at At, row by row; the two of one format.
void CopyRect(const QImage &From, const QRect &Rect, QImage &To, QPoint At);

/// Copies Frame, device pixel for device pixel, into the image Painter's engine writes into,
/// at the painter's origin and within its system clip. False, with nothing done, unless that
/// image is of Frame's format and the painter only moves by whole device pixels and scales
/// by Frame's pixel ratio. A large copy goes in bands of rows on a few threads: the first
/// write into a widget's fresh backing store (Qt makes one at each new window size) costs a
/// page fault per 4 KB, which at 4K took 50 ms on one thread and 16 ms on four here.
bool CopyFrame(QPainter &Painter, const QImage &Frame);
