// SPDX-License-Identifier: GPL-3.0-or-later
#include "ItemJob.h"

#include "DrawWorkers.h"
#include "FrameImage.h"

#include <algorithm>

namespace {

// Bands per thread: enough that a band crowded with strokes does not leave a core idle at
// the end, few enough that strokes crossing a band's edge are rarely drawn twice.
constexpr int cBandsPerThread = 4;
constexpr int cMinBandRows = 32;

} // namespace

struct TItemJob::TConstruct {};

TItemJob::TItemJob(const TConstruct &, TItemJobInput Input, std::function<void()> Done)
    : fInput(std::move(Input)), fDone(std::move(Done)) {}

std::shared_ptr<TItemJob> TItemJob::Start(TDrawWorkers &Workers, TItemJobInput Input, std::function<void()> Done) {
  auto Job = std::make_shared<TItemJob>(TConstruct{}, std::move(Input), std::move(Done));
  Workers.Push([&Workers, Job] { Job->Prepare(Workers, Job); });
  return Job;
}

bool TItemJob::Finished() const {
  const std::scoped_lock Lock(fMutex);
  return fFinished;
}

std::optional<TItemJobResult> TItemJob::Take() {
  const std::scoped_lock Lock(fMutex);
  return std::exchange(fResult, std::nullopt);
}

// On one worker: what the bands share is worked out once, then the bands start.
void TItemJob::Prepare(TDrawWorkers &Workers, const std::shared_ptr<TItemJob> &Self) {
  if (fCancelled.load(std::memory_order_relaxed))
    return;
  const TItemJobInput &In = fInput;
  fOut.Table = std::move(fInput.Table);
  if (fOut.Table.empty())
    MeasureItems(*In.Items, In.From, In.To, In.Pen, In.Frame, fOut.Table);
  const bool Clipped = !In.Clip.isEmpty();
  fOut.Image = std::move(fInput.Base);
  if (fOut.Image.isNull()) {
    fOut.Image = NewFrameImage(In.Frame.DeviceSize(), In.Frame.Format);
    fOut.Image.setDevicePixelRatio(In.Frame.Dpr);
  }
  uchar *Bits = nullptr;
  if (Clipped) {
    // The clip's pixels are drawn anew into a picture of their own, of which only the clip
    // is written, so only the clip's pages are touched: copying the picture shown meanwhile
    // cost 7-30 ms of page faults at 4K.
    fOut.Piece = QImage(fOut.Image.size(), In.Frame.Format);
    fOut.Clip = In.Clip;
    Bits = fOut.Piece.bits();
  } else {
    Bits = fOut.Image.bits(); // detaches here from the picture shown meanwhile, not on its thread
  }
  fOut.Runs = Clipped ? RunsWithin(fOut.Table, In.From, In.Clip)
                      : PlanRuns(fOut.Table, In.From, In.Frame.Format, In.Budget, fOut.Kept);
  fDraw = {Bits, Clipped ? &fOut.Piece : &fOut.Image, In.Frame, Clipped || In.From == 0, In.Items.get(), In.From,
           fOut.Table, In.Pen, fOut.Runs};

  // Whole rows of the picture; a clip, which is small, in tiles across its columns too, so
  // that all threads share even a stroke's worth of pixels.
  const int Most = cBandsPerThread * static_cast<int>(Workers.Threads());
  const QRect Area = Clipped ? In.Clip : fOut.Image.rect();
  const int Rows = std::clamp(Area.height() / cMinBandRows, 1, Most);
  const int Columns = Clipped ? std::clamp(Area.width() / cMinBandRows, 1, std::max(Most / Rows, 1)) : 1;
  fBandsLeft.store(Rows * Columns, std::memory_order_relaxed);
  for (int Row = 0; Row < Rows; ++Row)
    for (int Column = 0; Column < Columns; ++Column) {
      const QRect Band(QPoint(Area.left() + Area.width() * Column / Columns, Area.top() + Area.height() * Row / Rows),
                       QPoint(Area.left() + Area.width() * (Column + 1) / Columns - 1,
                              Area.top() + Area.height() * (Row + 1) / Rows - 1));
      Workers.Push([Self, Band] {
        if (!Self->fCancelled.load(std::memory_order_relaxed))
          Self->fDraw(Band);
        Self->BandDone();
      });
    }
}

void TItemJob::BandDone() {
  if (fBandsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1 || fCancelled.load(std::memory_order_relaxed))
    return;
  {
    const std::scoped_lock Lock(fMutex);
    fResult = std::move(fOut);
    fFinished = true;
  }
  if (fDone)
    fDone();
}
