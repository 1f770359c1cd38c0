// SPDX-License-Identifier: GPL-3.0-or-later
// One canvas call of a paint as plain data, so two paints can be compared bit for bit, and
// its replay onto any canvas.
#pragma once

#include "graphics/Canvas.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>

enum class TCanvasCommandKind : std::uint8_t {
  ckClear, ///< ClearRect: Bits = Left, Top, Right, Bottom, colour
  ckPen,   ///< the pen the following lines use: Bits = colour, thickness; Brush = its kind
  ckLine,  ///< DrawLine: Bits = X1, Y1, X2, Y2, opacity
};

/// A command keeps floats by their bits: comparing bits is exact, cheap and treats a NaN
/// coordinate as equal to itself, so a drawing with bad points still caches.
struct TCanvasCommand {
  TCanvasCommandKind Kind = TCanvasCommandKind::ckLine;
  TBrushKind Brush = TBrushKind::bkSolid;
  std::array<std::uint32_t, 5> Bits{};

  friend bool operator==(const TCanvasCommand &, const TCanvasCommand &) = default;

  static TCanvasCommand Clear(const TRectF &ARect, TAlphaColor AColor) {
    return {TCanvasCommandKind::ckClear, TBrushKind::bkSolid,
            {Of(ARect.Left), Of(ARect.Top), Of(ARect.Right), Of(ARect.Bottom), AColor}};
  }
  static TCanvasCommand Pen(const TStrokeBrush &APen) {
    return {TCanvasCommandKind::ckPen, APen.Kind, {APen.Color, Of(APen.Thickness), 0, 0, 0}};
  }
  static TCanvasCommand Line(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
    return {TCanvasCommandKind::ckLine, TBrushKind::bkSolid,
            {Of(APt1.X), Of(APt1.Y), Of(APt2.X), Of(APt2.Y), Of(AOpacity)}};
  }

  [[nodiscard]] float F(std::size_t Index) const { return std::bit_cast<float>(Bits[Index]); }
  [[nodiscard]] TRectF Rect() const { return {F(0), F(1), F(2), F(3)}; }
  [[nodiscard]] TAlphaColor ClearColor() const { return Bits[4]; }
  [[nodiscard]] TStrokeBrush PenBrush() const { return {Brush, Bits[0], F(1)}; }
  [[nodiscard]] TPointF From() const { return {F(0), F(1)}; }
  [[nodiscard]] TPointF To() const { return {F(2), F(3)}; }
  [[nodiscard]] float Opacity() const { return F(4); }

private:
  static std::uint32_t Of(float Value) { return std::bit_cast<std::uint32_t>(Value); }
};
static_assert(sizeof(TCanvasCommand) == 24, "a million segments should stay near 24 MB");

/// Applies Commands in order to Canvas. The pen carries over from whatever Canvas holds, so a
/// run split in pieces replays as one.
inline void ReplayCommands(std::span<const TCanvasCommand> Commands, TCanvas &Canvas) {
  for (const TCanvasCommand &Command : Commands) {
    switch (Command.Kind) {
    case TCanvasCommandKind::ckLine:
      Canvas.DrawLine(Command.From(), Command.To(), Command.Opacity());
      break;
    case TCanvasCommandKind::ckPen:
      Canvas.Stroke() = Command.PenBrush();
      break;
    case TCanvasCommandKind::ckClear:
      Canvas.ClearRect(Command.Rect(), Command.ClearColor());
      break;
    }
  }
}

/// The pen in force before Commands[Index]: the last pen command before it.
inline TStrokeBrush PenBefore(std::span<const TCanvasCommand> Commands, std::size_t Index) {
  for (std::size_t I = Index; I > 0; --I)
    if (Commands[I - 1].Kind == TCanvasCommandKind::ckPen)
      return Commands[I - 1].PenBrush();
  return {};
}
