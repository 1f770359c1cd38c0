// SPDX-License-Identifier: GPL-3.0-or-later
// Undo checkpoints of a cached image: the pixels each run of commands painted over.
#pragma once

#include "CanvasCommand.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <vector>

/// A stack of patches, newest on top. Patch k holds, for the commands [Start, End), the
/// pixels of Region as they were before those commands were drawn; outside Region the
/// commands changed nothing. Putting the top patch back turns the image at End into the
/// image at Start exactly, so undo costs a copy of the pixels an action touched, however
/// long the drawing. Patches are chained: each one's Start is the End of the one below.
class TPatchStack {
public:
  /// Patches may hold this many frames of the image's pixels.
  static constexpr std::size_t cFrames = 4;
  /// Commands a patch covers at most, which bounds what an undo redraws.
  static constexpr std::size_t cRunCommands = 256;

  /// Bytes of pixels the patches may hold; the oldest go first when more are saved.
  void SetBudget(std::size_t Bytes) { fBudget = Bytes; }
  [[nodiscard]] std::size_t Budget() const { return fBudget; }
  void Clear();

  /// Saves Region of Image before the commands [Start, End) are drawn onto it with Pen in
  /// force at Start. A run that continues a small top patch near it joins it, so a stroke
  /// drawn point by point is not thousands of patches.
  void Save(const QImage &Image, std::size_t Start, std::size_t End, const QRect &Region,
            const TStrokeBrush &Pen);
  /// Puts a patch whose pixels were saved elsewhere on top, as it is: Pixels hold Region
  /// as it was before the commands [Start, End) were drawn.
  void Push(std::size_t Start, std::size_t End, const QRect &Region, QImage Pixels, const TStrokeBrush &Pen);
  /// True when the top patch ends where the image stands.
  [[nodiscard]] bool CanRestore(std::size_t Position) const;
  /// Puts the top patch back into Image and drops it; returns where the image now stands
  /// and sets Pen to the pen in force there.
  std::size_t RestoreTop(QImage &Image, TStrokeBrush &Pen);

  /// After the Removed commands from At on were taken out of the list: keeps the newest
  /// patches that begin past them, moved down by Removed, with the pen PenAt says is in force
  /// where they now begin; drops the rest. Where the picture is drawn anew, so must their
  /// pixels be (Visit).
  void Splice(std::size_t At, std::size_t Removed, const std::function<TStrokeBrush(std::size_t Start)> &PenAt);
  /// Each patch, oldest first: where its commands start, its region and its pixels.
  void Visit(const std::function<void(std::size_t Start, const QRect &Region, QImage &Pixels)> &Each);

  [[nodiscard]] std::size_t Bytes() const { return fBytes; }

private:
  struct TPatch {
    std::size_t Start;
    std::size_t End;
    QRect Region;
    QImage Pixels;
    TStrokeBrush Pen; // in force at Start
  };
  void Trim();

  std::deque<TPatch> fPatches;
  std::size_t fBytes = 0;
  std::size_t fBudget = 0;
};

/// A run of commands that one patch covers.
struct TCheckpointRun {
  std::size_t Start;
  std::size_t End;
  QRect Region;     ///< what the run can touch, in device pixels
  TStrokeBrush Pen; ///< in force at Start
};

/// How a draw of many commands saves its patches.
struct TCheckpointPlan {
  std::vector<TCheckpointRun> Runs;
  /// Runs from here on save a patch: the newest whose pixels fit the budget, so a first draw
  /// of a million segments does not copy pixels it throws away. When any run saves none, the
  /// chain is broken and the stack must be cleared first.
  std::size_t FirstKept = 0;
  TStrokeBrush EndPen; ///< in force after the last command
};

/// The first of Runs from which on each saves a patch: the newest whose regions together
/// fit Budget bytes at BytesPerPixel.
[[nodiscard]] std::size_t FirstKeptRun(std::span<const TCheckpointRun> Runs, std::size_t BytesPerPixel, std::size_t Budget);

/// Splits Commands[From, end), drawn from Pen on over an image of Rect at Dpr device pixels
/// per logical pixel with BytesPerPixel, into runs of TPatchStack::cRunCommands.
[[nodiscard]] TCheckpointPlan PlanCheckpoints(std::span<const TCanvasCommand> Commands, std::size_t From,
                                              const TStrokeBrush &Pen, double Dpr, const QRect &Rect,
                                              std::size_t BytesPerPixel, std::size_t Budget);

/// The runs of Commands[From, end), drawn from Pen on, that may colour a device pixel of Clip:
/// each as long as its commands touch it, with Clip for its region. A redraw of a few pixels
/// passes over the rest, which may be most of the drawing. Saves no patch.
[[nodiscard]] TCheckpointPlan PlanWithin(std::span<const TCanvasCommand> Commands, std::size_t From,
                                         const TStrokeBrush &Pen, double Dpr, const QRect &Clip);
