// SPDX-License-Identifier: GPL-3.0-or-later
// The surface canvas that keeps its picture: a paint after a few items were added or dropped
// draws only those.
#pragma once

#include "ItemDraw.h"
#include "PatchStack.h"
#include "SurfaceCanvas.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDrawWorkers;
class TItemJob;
class TPainterCanvas;

/// How a paint reached its picture.
enum class TRetainedPath : std::uint8_t {
  rpNone,      ///< the paint kept no list: drawn straight onto the surface, or nothing
  rpUnchanged, ///< the same items as last time: the picture shown as it is
  rpSuffix,    ///< only the new items drawn onto the picture
  rpRestore,   ///< checkpoints put back to where the lists agree, then the rest drawn
  rpRedraw,    ///< past the checkpoints, or a run taken from the middle: the pixels that change drawn anew, then the rest
  rpFull,      ///< every item drawn anew
  rpPending,   ///< too much to draw now: drawn on worker threads, a picture shown meanwhile
};

/// What the canvas holds, in bytes.
struct TRetainedMemory {
  std::size_t Image = 0;       ///< the picture, in device pixels
  std::size_t Checkpoints = 0; ///< undo patches
  std::size_t Items = 0;       ///< what it knows of each item shown
  [[nodiscard]] std::size_t Total() const { return Image + Checkpoints + Items; }
};

/// A TSurfaceCanvas that keeps the picture of a source's item list (TKeepingCanvas: the
/// scene hands its whole list at each paint) in an image of the surface's format and device
/// pixels. Items are told apart by identity, so the canvas sees what changed since the list
/// its picture shows: new items are drawn on top; items dropped at the end (undo) are undone
/// by putting checkpoints back, or, past them, by drawing anew the pixels they coloured; a
/// run taken from the middle likewise; a new size, pixel ratio or background draws anew.
/// The picture is then copied onto the surface. Every pixel is drawn by TPainterCanvas, so
/// the picture is bit for bit what the source's replay paints on an image of that format.
///
/// A paint that would draw much (a new size, a drawing opened, a large redraw) draws on
/// worker threads in bands, and shows the picture it has meanwhile (scaled to a new size,
/// with what comes in the meantime drawn over it); the repaint request then asks for the
/// paint that shows the exact picture. Paints the picture cannot stand for (those that draw
/// otherwise than through Keep, do not start with a clear of all the surface can show, or
/// whose painter is transformed) go straight to the surface through TPainterCanvas.
class TRetainedCanvas final : public TSurfaceCanvas, public TKeepingCanvas {
public:
  TRetainedCanvas();
  ~TRetainedCanvas() override;

  void BeginPaint(QPainter &Painter, int Width, int Height) override;
  void EndPaint() override;
  void SetRepaintRequest(std::function<void()> Request) override;

  [[nodiscard]] int Width() const override { return fWidth; }
  [[nodiscard]] int Height() const override { return fHeight; }
  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override;
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override;
  void Keep(std::shared_ptr<const TItemList> Items) override;

  [[nodiscard]] TRetainedPath LastPath() const { return fLastPath; }
  /// Items the last paint drew on the window's thread, onto the picture or the surface.
  [[nodiscard]] std::size_t LastDrawn() const { return fLastDrawn; }
  /// Whether the last paint showed the picture (else it drew onto the surface directly).
  [[nodiscard]] bool LastShowedCache() const { return fLastShowedCache; }
  [[nodiscard]] TRetainedMemory Memory() const;
  /// The picture the last paint showed, in device pixels (null before the first); Crisp
  /// tells whether it is exact or a stand-in while the exact one is drawn.
  [[nodiscard]] const QImage &Picture() const { return fImage; }
  [[nodiscard]] bool Crisp() const { return !fJob && fValid; }
  /// Whether the exact picture is being drawn on the worker threads.
  [[nodiscard]] bool Drawing() const;
  /// Paints that would draw more than this (segments, a wide pen's weighed by its area) draw
  /// on worker threads.
  void SetAsyncCost(std::size_t Cost) { fAsyncCost = Cost; }
  /// The threads those draws use; by default the canvas starts its own when first needed.
  void SetWorkers(std::shared_ptr<TDrawWorkers> Workers);

  /// Checkpoints may hold this many frames of the picture's pixels.
  static constexpr std::size_t cCheckpointFrames = TPatchStack::cFrames;
  /// About 12 ms of strokes 5 px wide here: what one paint may draw on the window's thread.
  static constexpr std::size_t cDefaultAsyncCost = 4096;

private:
  TRetainedPath Update(const TPictureFrame &Frame, const std::shared_ptr<const TItemList> &Items);
  TRetainedPath DrawAnew(const TPictureFrame &Frame, const std::shared_ptr<const TItemList> &Items);
  TRetainedPath Follow(const std::shared_ptr<const TItemList> &Items);
  TRetainedPath DrawOn(const std::shared_ptr<const TItemList> &Items, std::uint32_t From, TRetainedPath Path);
  TRetainedPath Redraw(const std::shared_ptr<const TItemList> &Items, std::uint32_t Upto, const QRect &Area);
  [[nodiscard]] std::optional<std::uint32_t> RemovedRun(const TItemList &Items, std::uint32_t Common) const;
  void DrawNow(const TItemList &Items, std::uint32_t From, const TStrokeBrush &Pen, std::vector<TShownItem> Table,
               bool ClearFirst, std::size_t Budget);
  void DrawOverStandIn(const std::shared_ptr<const TItemList> &Items);
  void StartJob(const std::shared_ptr<const TItemList> &Items, std::uint32_t From, const TStrokeBrush &Pen,
                QImage Base, const QRect &Clip, std::vector<TShownItem> Table);
  void TakeJob();
  void CancelJob();
  void PushRuns(std::vector<TItemRun> &Runs, std::size_t Kept);
  void ScaleStandIn();
  void Show(QPainter &Painter) const;
  void DrawDirect(QPainter &Painter, const TItemList *Items);
  TPainterCanvas &Direct();
  TDrawWorkers &Workers();
  template <typename TDoomed> void Discard(TDoomed &&Doomed);
  void DiscardPatches();
  [[nodiscard]] std::size_t CostBetween(std::uint32_t From, std::uint32_t To, const QRect &Area) const;

  // The paint in progress.
  QPainter *fPainter = nullptr; // the surface's, for one paint; not owned
  int fWidth = 0;
  int fHeight = 0;
  bool fPainting = false;
  bool fHasBase = false; // the paint began with a clear
  TRectF fBaseRect;
  TAlphaColor fBaseColor = 0;
  std::shared_ptr<const TItemList> fGiven;
  std::unique_ptr<TPainterCanvas> fDirect; // drawing straight onto the surface

  // The picture: of fFrame, showing the items fItems describes when fValid; else a stand-in,
  // of its old size when fUnscaled.
  QImage fImage;
  TPictureFrame fFrame;
  bool fValid = false;
  bool fUnscaled = false;
  std::vector<TShownItem> fItems;
  // Holds the items fItems names, so that no other item can take the place of one of them.
  std::shared_ptr<const TItemList> fShown;
  TPatchStack fPatches;

  std::shared_ptr<TItemJob> fJob;
  std::shared_ptr<TDrawWorkers> fWorkers;
  struct TReady;
  std::shared_ptr<TReady> fReady; // shared with the jobs, which call it when done
  std::size_t fAsyncCost = cDefaultAsyncCost;

  TRetainedPath fLastPath = TRetainedPath::rpNone;
  std::size_t fLastDrawn = 0;
  bool fLastShowedCache = false;
};
