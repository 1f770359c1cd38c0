// SPDX-License-Identifier: GPL-3.0-or-later
// TInkOverlay: a transparent layer over a drawing surface that shows each client's stroke in
// progress, drawn segment by segment as its points arrive.
#pragma once

#include "ink/InkProgress.h"

#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// A child of the surface that covers it and follows its size. The surface keeps painting
/// the kept drawing as before; this layer only adds pixels over it, and is hidden while no
/// client has ink, so the picture is then exactly the surface's own.
///
/// Each client (any key) has at most one stroke in progress, of at most cMaxInkPoints
/// points. Adding points draws only the new segments into the layer's image and repaints
/// only their box; removing a stroke clears its box and redraws the others' segments there.
///
/// The window's thread spends a bounded amount on ink per turn of its event loop, whatever
/// the points' number, width and rate: segments are costed by the pixels they can cover
/// (at most the surface's), and those past cInkPixelsPerTurn wait for the next turn, when
/// everything that arrived meanwhile is drawn together.
class TInkOverlay final : public QWidget {
  Q_OBJECT

public:
  explicit TInkOverlay(QWidget &Surface);

  /// Takes Progress for Key's stroke: a new stroke number replaces the old stroke, a cancel
  /// removes it, points already held (by index) are skipped. Returns how many of its
  /// points the cap left out.
  std::size_t Add(const std::string &Key, const TInkProgress &Progress);
  /// Removes Key's stroke, if any.
  void Remove(const std::string &Key);
  /// Removes every stroke whose key Keep refuses.
  template <typename TKeep> void RemoveUnless(TKeep Keep) {
    std::vector<std::string> Gone;
    for (const auto &[Key, Ink] : fInks)
      if (!Keep(Key))
        Gone.push_back(Key);
    for (const auto &Key : Gone)
      Remove(Key);
  }
  void RemoveAll();

  /// What one turn of the event loop draws at most, in pixels a segment can cover: a few
  /// milliseconds of the raster engine.
  static constexpr double cInkPixelsPerTurn = 3'000'000;

  // Read-only views, for tests and tools.
  [[nodiscard]] bool Empty() const { return fInks.empty(); }
  /// Whether segments wait for a later turn.
  [[nodiscard]] bool Pending() const;
  [[nodiscard]] std::size_t PointCount(const std::string &Key) const;
  /// The layer in device pixels; null while no client has ink.
  [[nodiscard]] const QImage &Layer() const { return fLayer; }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;

private:
  struct TInk {
    std::uint32_t Stroke = 0;
    TAlphaColor Color = 0;
    std::uint32_t Width = 1;
    std::vector<TPointF> Points;
    std::vector<float> Widths; // one for each point once any message had widths; else none
    std::size_t Drawn = 0; // points whose segments are in the layer
    QRectF Bounds; // what its segments can touch, in logical pixels
  };

  void Follow();
  void MakeLayer();
  /// Draws what waits, within what is left of this turn's budget; the rest on a later turn.
  void DrawPending();
  /// Where Ink's segments from Begin on exhaust Budget (which is spent accordingly).
  [[nodiscard]] std::size_t SegmentsWithin(const TInk &Ink, std::size_t Begin, double &Budget) const;
  /// Draws Ink's segments ending at points [Begin, End) and returns their box.
  QRectF Draw(const TInk &Ink, std::size_t Begin, std::size_t End, const QRectF *Clip = nullptr);

  QWidget &fSurface;
  QImage fLayer; // device pixels, transparent where no ink is; null while there is none
  std::map<std::string, TInk> fInks;
  QTimer fNextTurn;          // draws what waits once the loop has run
  double fBudget = cInkPixelsPerTurn; // what is left of this turn's
  bool fTurnStarted = false;  // the budget is being spent in this turn
};
