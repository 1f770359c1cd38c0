// SPDX-License-Identifier: GPL-3.0-or-later
// A long draw of a list's items onto a kept picture, off the window's thread, in bands drawn
// side by side.
#pragma once

#include "ItemDraw.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TDrawWorkers;

/// What to draw, and onto what.
struct TItemJobInput {
  std::shared_ptr<const TItemList> Items;
  std::uint32_t From = 0; ///< the picture shows the items before From
  std::uint32_t To = 0;   ///< and will show those before To
  TStrokeBrush Pen;       ///< in force at From
  TPictureFrame Frame;
  /// The picture to draw on, detached on a worker; null: a new one, cleared to the background.
  QImage Base;
  /// Not empty: only these device pixels are cleared and drawn (From is 0), into a piece of
  /// their own that goes over Base, and no patch is saved.
  QRect Clip;
  /// The entries of [From, To), when known; empty: the job works them out.
  std::vector<TShownItem> Table;
  std::size_t Budget = 0; ///< for the patches of the newest runs
};

/// The picture after the draw.
struct TItemJobResult {
  QImage Image;
  QImage Piece; ///< of a clipped draw: Clip's pixels, which Image lacks yet
  QRect Clip;
  std::vector<TShownItem> Table; ///< of [From, To)
  std::vector<TItemRun> Runs;
  std::size_t Kept = 0; ///< the last Kept runs keep a patch
};

/// Draws Items' [From, To) as one draw on this thread would (TBandDraw): whole rows of the
/// picture, a clip in tiles, on the workers' threads; the last to finish calls Done there.
class TItemJob {
public:
  /// Starts the draw; Done is called on a worker thread once the result can be taken,
  /// unless the draw was cancelled first.
  static std::shared_ptr<TItemJob> Start(TDrawWorkers &Workers, TItemJobInput Input, std::function<void()> Done);

  void Cancel() { fCancelled.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool Finished() const;
  /// The result, once Finished; empty before and after it was taken.
  std::optional<TItemJobResult> Take();
  [[nodiscard]] const TItemJobInput &Input() const { return fInput; }

  struct TConstruct; // for make_shared only
  TItemJob(const TConstruct &, TItemJobInput Input, std::function<void()> Done);

private:
  void Prepare(TDrawWorkers &Workers, const std::shared_ptr<TItemJob> &Self);
  void BandDone();

  TItemJobInput fInput;
  std::function<void()> fDone;
  TItemJobResult fOut;
  TBandDraw fDraw;
  std::atomic<int> fBandsLeft{0};
  std::atomic<bool> fCancelled{false};

  mutable std::mutex fMutex;
  bool fFinished = false;
  std::optional<TItemJobResult> fResult;
};
