// SPDX-License-Identifier: GPL-3.0-or-later
// The surface canvas that keeps what it painted: a paint after a few actions were added or
// dropped rasterizes only those.
#pragma once

#include "CommandRecord.h"
#include "RetainedImage.h"
#include "SurfaceCanvas.h"
#include "graphics/ResumableCanvas.h"

#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TDrawWorkers;

/// What the cache holds, in bytes.
struct TRetainedMemory {
  std::size_t Image = 0;       ///< the cached picture, in device pixels
  std::size_t Checkpoints = 0; ///< undo patches
  std::size_t Commands = 0;    ///< the last paint's commands
  [[nodiscard]] std::size_t Total() const { return Image + Checkpoints + Commands; }
};

/// A TSurfaceCanvas that keeps the picture of the source's replay in an image of the
/// surface's format and device pixels, and the replay as plain commands. A source that
/// replays through TResumableCanvas (the scene) says which of its items changed since the
/// last paint and hands only those: the record is cut back to the first of them and their
/// commands appended. When only new items came, their commands are drawn onto the cache;
/// when some went (undo), checkpoints or a redraw of the pixels they touched bring the
/// picture back to where the record was cut, and the rest is drawn; a new size, background
/// or pixel ratio draws anew. The cache is then copied onto the surface. Every pixel is drawn
/// by TPainterCanvas, so the picture is bit for bit what TPainterCanvas would paint on an
/// image of the same format and size.
///
/// A paint that would draw many commands (a new size, a drawing opened) draws them on
/// worker threads and shows the old picture meanwhile, scaled to the new size, with what
/// comes in the meantime drawn over it; the repaint request then asks for the paint that
/// shows the exact picture (see TRetainedImage). Recording is bounded too: a paint that has
/// recorded RecordCommands commands of a source's replay and would go on (a new size
/// re-records everything) stops the source there, shows the old picture the same way, and
/// asks for the next paint, which resumes the replay where this one stopped.
///
/// Paints the cache cannot stand for go straight to the surface through TPainterCanvas,
/// with the same pixels: those that do not start with a clear, whose cleared area does not
/// cover all the surface can change, or whose painter is transformed.
class TRetainedCanvas final : public TSurfaceCanvas, public TResumableCanvas {
public:
  TRetainedCanvas();
  ~TRetainedCanvas() override;

  void BeginPaint(QPainter &Painter, int Width, int Height) override;
  void EndPaint() override;
  void SetRepaintRequest(std::function<void()> Request) override;
  /// Without one, a paint that stopped early calls the repaint request.
  void SetRecordRequest(std::function<void()> Request) override { fRecordRequest = std::move(Request); }

  [[nodiscard]] int Width() const override { return fWidth; }
  [[nodiscard]] int Height() const override { return fHeight; }

  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override;
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override;

  [[nodiscard]] std::optional<std::uint64_t>
  RecordedRevision(const std::shared_ptr<const void> &Source) const override;
  std::uint32_t Resume(std::uint32_t Unchanged) override;
  void Removed(const TRemovedItems &Items) override;
  bool BeginItem(std::uint32_t Index) override;
  std::uint32_t Held(std::uint32_t Index) override;
  void Recorded(const std::shared_ptr<const void> &Source, std::uint64_t Revision) override;

  [[nodiscard]] TRetainedPath LastPath() const { return fLastPath; }
  /// Commands the source replayed into the last paint; those before were taken as unchanged.
  [[nodiscard]] std::size_t LastReplayed() const { return fLastReplayed; }
  /// Commands the last paint drew, onto the cache or the surface.
  [[nodiscard]] std::size_t LastDrawn() const { return fLastDrawn; }
  /// Whether the last paint showed the cache (else it drew onto the surface directly).
  [[nodiscard]] bool LastShowedCache() const { return fLastShowedCache; }
  [[nodiscard]] TRetainedMemory Memory() const;
  /// The picture the last paint showed, in device pixels (null before the first); Crisp
  /// tells whether it is exact or a stand-in while the exact one is drawn.
  [[nodiscard]] const QImage &Picture() const;
  [[nodiscard]] bool Crisp() const;
  /// Whether the exact picture is being drawn on the worker threads: a paint now would draw
  /// what changed over the stand-in, and the draw's result comes with the repaint request.
  [[nodiscard]] bool Drawing() const { return fCache.Drawing(); }
  /// Paints that draw more commands than this draw them on worker threads.
  void SetAsyncCommands(std::size_t Commands);
  /// A paint that shows the cache records at most about this many commands of a replay
  /// (at least one item's); the rest comes in the paints after it.
  void SetRecordCommands(std::size_t Commands) { fRecordCommands = std::max<std::size_t>(Commands, 1); }
  /// The threads those draws use; by default the canvas starts its own when first needed.
  void SetWorkers(std::shared_ptr<TDrawWorkers> Workers);

  /// Checkpoints may hold this many frames of the cache's pixels.
  static constexpr std::size_t cCheckpointFrames = TPatchStack::cFrames;
  /// Commands between two checkpoints at most, which bounds what an undo redraws.
  static constexpr std::size_t cCheckpointCommands = TPatchStack::cRunCommands;
  /// Commands between two resume marks at least, which bounds what a resumed paint replays
  /// before the first changed item.
  static constexpr std::size_t cMarkCommands = 64;
  /// About 6 ms of recording here: a million points at a new size take three paints, the first
  /// recording none.
  static constexpr std::size_t cDefaultRecordCommands = std::size_t{1} << 19;

private:
  void DrawDirect(QPainter &Painter);
  void ForgetRecording();
  void Record();
  void Add(const TCanvasCommand &Command);
  void CutRecord(std::size_t Count);
  bool Skip(const TCanvasCommand &Command);
  void DropSkipped();
  [[nodiscard]] QRect Bounds(const TStrokeBrush &Pen, std::span<const TCanvasCommand> Commands,
                             std::span<const TCanvasCommand> Then = {}) const;
  [[nodiscard]] bool MayStop();
  void ShowStandIn(QPainter &Painter, const TRetainedFrame &Frame);

  // Where a replay can resume: before item Item the record held Offset commands, with this
  // pen recorded and these brushes in force.
  struct TMark {
    std::uint32_t Item = 0;
    std::size_t Offset = 0;
    bool PenRecorded = false;
    TStrokeBrush RecordedPen;
    TStrokeBrush Stroke;
    TBrush Fill;
  };

  TRetainedImage fCache;
  QPainter *fPainter = nullptr; // the surface's, for one paint; not owned
  int fWidth = 0;
  int fHeight = 0;

  TCommandRecord fRecord;
  // Since the cache was last brought up to date: the fewest leading commands the record
  // kept, and the device pixels the commands cut from it could have coloured.
  std::size_t fAgreed = 0;
  QRect fDropped;
  // A run was skipped and the record not cut since: past fAgreed the lists differ only in
  // fDropped. The pen in force after the run, as the last replay had it.
  bool fSkipped = false;
  bool fCut = false;
  TStrokeBrush fSkippedPen;
  QSize fRecordedAt; // the size the record's last commands were recorded at

  // What the paint in progress has recorded.
  bool fPainting = false;
  bool fFirstCommand = true;
  bool fHasBase = false;     // the paint began with a clear
  TRectF fBaseRect;          // that clear
  TAlphaColor fBaseColor = 0;
  bool fRecording = false;   // the record was cut for this paint's replay
  bool fPenRecorded = false;
  TStrokeBrush fRecordedPen; // the pen of the last recorded pen command

  // Whose replay the record holds, at which revision and size; marks of that replay.
  std::weak_ptr<const void> fSource;
  std::uint64_t fSourceRevision = 0;
  int fSourceWidth = -1;
  int fSourceHeight = -1;
  std::vector<TMark> fMarks;
  // Items the source took out of the recorded list's middle, told this paint, and the marks
  // the recorded replay made past them: the replay that stands again as one of them did goes
  // on from the last, the commands between taken as they were recorded.
  struct TRemoval {
    TRemovedItems Items;
    std::vector<TMark> Marks;
  };
  std::optional<TRemoval> fRemoval;
  std::size_t fHeld = 0; // commands this paint took so, not replayed
  bool fRecorded = false;  // this paint was a replay of a source, complete or stopped
  std::size_t fResumedAt = 0;
  // Recording in parts: this paint stopped its source, and whether it may.
  std::size_t fRecordCommands = cDefaultRecordCommands;
  bool fStopped = false;
  std::optional<bool> fMayStop;
  // A recording in parts under way: the size it is at, and how far the last part got.
  struct TParts {
    QSize Size;
    std::size_t Recorded = 0;
  };
  std::optional<TParts> fParts;
  std::function<void()> fRecordRequest;

  TRetainedPath fLastPath = TRetainedPath::rpNone;
  std::size_t fLastReplayed = 0;
  std::size_t fLastDrawn = 0;
  bool fLastShowedCache = false;
};
