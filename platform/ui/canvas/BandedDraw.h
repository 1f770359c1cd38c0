// SPDX-License-Identifier: GPL-3.0-or-later
// A long draw of canvas commands onto a picture, off the window's thread, in horizontal bands
// drawn side by side.
#pragma once

#include "CanvasCommand.h"
#include "CommandList.h"
#include "PatchStack.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class TDrawWorkers;

/// What to draw and onto what.
struct TBandedDrawInput {
  QImage Image;        ///< the picture to draw on, detached by the draw; ignored when ClearFirst
  QSize DeviceSize;    ///< of a new picture
  double Dpr = 1;
  QImage::Format Format = QImage::Format_ARGB32_Premultiplied;
  int Width = 0;       ///< the logical size TPainterCanvas draws at
  int Height = 0;
  bool ClearFirst = false; ///< start from a new picture cleared to Background
  /// Only these device pixels are cleared and drawn (with ClearFirst; empty: all), into a
  /// piece of their own that goes over Image; then no checkpoint is saved, and the pixels
  /// of Patches there are drawn anew too. Image is not written.
  QRect Clip;
  TAlphaColor Background = 0;
  /// Kept alive for the draw, which reads only its first Count through their data pointer.
  std::shared_ptr<const TCommandList> Commands;
  std::size_t Count = 0;   ///< the first Count of Commands are drawn
  std::size_t From = 0;    ///< the picture shows Commands before From
  TStrokeBrush Pen;        ///< the pen in force at From
  TPatchStack Patches;     ///< checkpoints of the picture up to From; the new ones go on top
};

/// The picture after the draw, with its checkpoints.
struct TBandedDrawResult {
  QImage Image;
  TPatchStack Patches;
  TStrokeBrush Pen; ///< in force after the last command
  QImage Piece;     ///< of a clipped draw: a picture whose Clip Image lacks yet
  QRect Clip;
};

/// Draws Commands[From, end) exactly as one TPainterCanvas on the whole picture would:
/// each band paints every command through a painter clipped to its rows and skips the
/// lines that cannot reach them, and a pixel's value depends only on the commands drawn
/// over it in order. Checkpoints are saved as a single draw saves them, each band copying
/// its own rows. Bands go to the workers' threads; the last one to finish calls Done there.
class TBandedDraw {
public:
  /// Starts the draw; Done is called on a worker thread once the result can be taken,
  /// unless the draw was cancelled first.
  static std::shared_ptr<TBandedDraw> Start(TDrawWorkers &Workers, TBandedDrawInput Input,
                                            std::function<void()> Done);

  /// Asks the draw to stop soon; its result is never taken.
  void Cancel() { fCancelled.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool Finished() const;
  /// Whether the bands may still read the commands; never again once false, cancelled or not.
  [[nodiscard]] bool Reading() const;
  /// The result, once Finished; empty before and after it was taken.
  std::optional<TBandedDrawResult> Take();

  struct TConstruct; // for make_shared only
  TBandedDraw(const TConstruct &, TBandedDrawInput Input, std::function<void()> Done);

private:
  struct TRun {
    TCheckpointRun Run;
    QImage Saved; // Region before the run, when the run keeps a checkpoint
  };

  class TTask;
  using TTaskRun = std::function<void(const std::shared_ptr<TBandedDraw> &)>;
  using TDropped = std::function<void(TBandedDraw &)>;
  /// Queues Run; if the workers drop it unrun, Dropped runs instead, with the draw cancelled.
  static void Push(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Draw, TTaskRun Run, TDropped Dropped);
  void Prepare(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self);
  void PlanPiece(std::size_t Piece);
  void PieceDone(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self);
  void StartBands(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self, const TCheckpointPlan &Plan);
  void DrawBand(const QRect &Band);
  void BandDone();
  void Release();

  TBandedDrawInput fInput;
  std::function<void()> fDone;
  std::span<const TCanvasCommand> fCommands; // the first Count of fInput.Commands
  std::vector<TRun> fRuns;
  // The plan of the runs, in pieces worked out side by side, each on a thread of its own.
  std::size_t fPlanRuns = 0;
  std::vector<TCheckpointPlan> fPieces;
  std::atomic<std::size_t> fPiecesLeft{0};
  // Of a clipped draw, the patches given whose pixels it draws anew, oldest first.
  struct TRedrawn {
    std::size_t Start;
    QRect Region;
    uchar *Bits; // the patch's, detached in Prepare
    qsizetype Line;
  };
  std::vector<TRedrawn> fRedrawn;
  std::size_t fFirstKept = 0; // runs from here on keep a checkpoint
  TStrokeBrush fEndPen;
  uchar *fBits = nullptr;     // fInput.Image's pixels, or fPiece's, which the bands share
  QImage fPiece;              // of a clipped draw
  int fBands = 0;
  std::atomic<int> fBandsLeft{0};
  std::atomic<bool> fCancelled{false};

  mutable std::mutex fMutex;
  bool fFinished = false;
  bool fReleased = false;
  std::optional<TBandedDrawResult> fResult;
};
