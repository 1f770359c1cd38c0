// SPDX-License-Identifier: GPL-3.0-or-later
// A stroke in progress on the wire: the points a client added since its last message, with
// the stroke's number, colour and width, or the word that the stroke was withdrawn.
#pragma once

#include "rtl/TolvaneNames.h"
#include "rtl/Types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>


/// Bytes before the points: stroke, first, colour, width, flags, count (4 bytes each).
inline constexpr std::size_t cInkHeaderSize = 24;
/// Flag: the stroke was withdrawn (cancelled); such a message carries no points.
inline constexpr std::uint32_t cInkCancel = 1;
/// Flag: after the points comes each point's width as a fraction of the pen's (f32).
inline constexpr std::uint32_t cInkWidths = 2;

/// What a client may have drawn in progress at once on the desktop: past it further points
/// are not shown (the finished stroke still is).
inline constexpr std::uint32_t cMaxInkPoints = 250'000;
inline constexpr std::size_t cMaxInkBytes = std::size_t{cMaxInkPoints} * 8;

struct TInkProgress {
  std::uint32_t Stroke = 0;       ///< the client's number for the stroke, never 0
  std::uint32_t First = 0;        ///< index in the stroke of Points[0]
  TAlphaColor Color = 0xFF000000; ///< as a stroke-colour action
  std::uint32_t Width = 1;        ///< as a pen-width action
  bool Cancel = false;
  std::vector<TPointF> Points; ///< normalized, as in a freehand action
  std::vector<float> Widths{}; ///< one for each point, as a stroke's widths; or none

  friend bool operator==(const TInkProgress &, const TInkProgress &) = default;
};

/// The message's bytes, little-endian.
[[nodiscard]] std::vector<std::uint8_t> EncodeInkProgress(const TInkProgress &Progress);
/// The message, or none when its bytes are not one: short, a length that does not match
/// its count, stroke 0, unknown flags, or a cancel that carries points or widths.
[[nodiscard]] std::optional<TInkProgress> DecodeInkProgress(std::span<const std::uint8_t> Bytes);
