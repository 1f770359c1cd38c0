// SPDX-License-Identifier: GPL-3.0-or-later
// The surface canvas that keeps what it painted: a paint that repeats the last one's
// commands and adds or drops a few rasterizes only those.
#pragma once

#include "CommandLog.h"
#include "SurfaceCanvas.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// How a paint reached its pixels.
enum class TRetainedPath : std::uint8_t {
  rpNone,      ///< the paint drew nothing
  rpUnchanged, ///< the same commands as last time: the cached image shown as it is
  rpSuffix,    ///< only the new commands drawn onto the cached image
  rpRestore,   ///< checkpoints put back to where the paints agree, then the rest drawn
  rpFull,      ///< every command drawn anew onto the cache
};

/// What the cache holds, in bytes.
struct TRetainedMemory {
  std::size_t Image = 0;       ///< the cached picture, in device pixels
  std::size_t Checkpoints = 0; ///< undo patches
  std::size_t Commands = 0;    ///< the last paint's commands
  [[nodiscard]] std::size_t Total() const { return Image + Checkpoints + Commands; }
};

/// A TSurfaceCanvas that records each paint as plain commands and keeps their picture in
/// an image of the surface's format and device pixels. At EndPaint it compares the paint
/// with the last one: when it only adds commands they are drawn onto the cache; when it
/// drops some (undo), checkpoints are put back to where the two agree and the rest drawn;
/// anything else (a new size, background or pixel ratio) draws anew. The cache is then
/// copied onto the surface. Every pixel is drawn by TPainterCanvas, so the picture is bit
/// for bit what TPainterCanvas would paint on an image of the same format and size.
///
/// Paints the cache cannot stand for go straight to the surface through TPainterCanvas,
/// with the same pixels: those that do not start with a clear, whose cleared area does not
/// cover all the surface can change, or whose painter is transformed.
class TRetainedCanvas final : public TSurfaceCanvas {
public:
  TRetainedCanvas();
  ~TRetainedCanvas() override;

  void BeginPaint(QPainter &Painter, int Width, int Height) override;
  void EndPaint() override;

  [[nodiscard]] int Width() const override { return fWidth; }
  [[nodiscard]] int Height() const override { return fHeight; }

  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override;
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override;

  [[nodiscard]] TRetainedPath LastPath() const { return fLastPath; }
  /// Commands the last paint drew, onto the cache or the surface.
  [[nodiscard]] std::size_t LastDrawn() const { return fLastDrawn; }
  /// Whether the last paint showed the cache (else it drew onto the surface directly).
  [[nodiscard]] bool LastShowedCache() const { return fLastShowedCache; }
  [[nodiscard]] TRetainedMemory Memory() const;

  /// Checkpoints may hold this many frames of the cache's pixels.
  static constexpr std::size_t cCheckpointFrames = 4;
  /// Commands between two checkpoints at most, which bounds what an undo redraws.
  static constexpr std::size_t cCheckpointCommands = 256;

private:
  class TCache;

  void DrawDirect(QPainter &Painter);

  std::unique_ptr<TCache> fCache;
  QPainter *fPainter = nullptr; // the surface's, for one paint; not owned
  int fWidth = 0;
  int fHeight = 0;

  // What the paint in progress has recorded.
  TCommandLog fLog;
  bool fPainting = false;
  bool fFirstCommand = true;
  bool fHasBase = false;     // the paint began with a clear
  TRectF fBaseRect;          // that clear
  TAlphaColor fBaseColor = 0;
  bool fPenRecorded = false;
  TStrokeBrush fRecordedPen; // the pen of the last recorded pen command

  TRetainedPath fLastPath = TRetainedPath::rpNone;
  std::size_t fLastDrawn = 0;
  bool fLastShowedCache = false;
};
