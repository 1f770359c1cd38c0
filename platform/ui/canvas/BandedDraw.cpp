// SPDX-License-Identifier: GPL-3.0-or-later
#include "BandedDraw.h"

#include "CommandBounds.h"
#include "DrawWorkers.h"
#include "FrameImage.h"
#include "PainterCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// Bands per thread: enough that a band crowded with strokes does not leave a core idle at
// the end, few enough that lines crossing a band's edge are rarely drawn twice.
constexpr int cBandsPerThread = 4;
constexpr int cMinBandRows = 32;
// Runs a piece of the plan holds at least, so that a short plan is not split into tasks
// that cost more than they save.
constexpr std::size_t cPieceRuns = 4;

} // namespace

struct TBandedDraw::TConstruct {};

// A task of the draw's on the workers' queue. Workers that go away drop their queued tasks
// unrun; a dropped task then ends its part of the draw as cancelled, so the draw still lets
// go of the commands it was lent and its owner stops copying them.
class TBandedDraw::TTask {
public:
  TTask(std::shared_ptr<TBandedDraw> Draw, TTaskRun Run, TDropped Dropped)
      : fDraw(std::move(Draw)), fRun(std::move(Run)), fDropped(std::move(Dropped)) {}
  TTask(const TTask &) = delete;
  TTask &operator=(const TTask &) = delete;
  ~TTask() {
    if (fDraw) {
      fDraw->Cancel();
      fDropped(*fDraw);
    }
  }
  void operator()() {
    const auto Draw = std::exchange(fDraw, nullptr);
    fRun(Draw);
  }

private:
  std::shared_ptr<TBandedDraw> fDraw;
  TTaskRun fRun;
  TDropped fDropped;
};

void TBandedDraw::Push(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Draw, TTaskRun Run, TDropped Dropped) {
  // Shared, as a std::function must be copyable; the one copy the queue holds runs or drops it.
  auto Task = std::make_shared<TTask>(Draw, std::move(Run), std::move(Dropped));
  Workers.Push([Task] { (*Task)(); });
}

TBandedDraw::TBandedDraw(const TConstruct &, TBandedDrawInput Input, std::function<void()> Done)
    : fInput(std::move(Input)), fDone(std::move(Done)),
      // Taken here, on the caller's thread: the owner may append to the vector meanwhile.
      fCommands(fInput.Commands->data(), fInput.Count) {}

std::shared_ptr<TBandedDraw> TBandedDraw::Start(TDrawWorkers &Workers, TBandedDrawInput Input,
                                                std::function<void()> Done) {
  auto Draw = std::make_shared<TBandedDraw>(TConstruct{}, std::move(Input), std::move(Done));
  Push(
      Workers, Draw, [&Workers](const std::shared_ptr<TBandedDraw> &Self) { Self->Prepare(Workers, Self); },
      [](TBandedDraw &Self) { Self.Release(); });
  return Draw;
}

bool TBandedDraw::Finished() const {
  const std::scoped_lock Lock(fMutex);
  return fFinished;
}

bool TBandedDraw::Reading() const {
  const std::scoped_lock Lock(fMutex);
  return !fReleased;
}

void TBandedDraw::Release() {
  const std::scoped_lock Lock(fMutex);
  fInput.Commands.reset();
  fReleased = true;
}

std::optional<TBandedDrawResult> TBandedDraw::Take() {
  const std::scoped_lock Lock(fMutex);
  return std::exchange(fResult, std::nullopt);
}

// Runs on one worker: what the bands share is worked out once, then the bands start. The
// runs' regions cost about what a band of thin lines does (60-90 ms at 4M commands), so the
// plan is worked out in pieces on every thread first.
void TBandedDraw::Prepare(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self) {
  if (fCancelled.load(std::memory_order_relaxed)) {
    Release();
    return;
  }
  QImage &Image = fInput.Image;
  if (fInput.ClearFirst && fInput.Clip.isEmpty()) {
    Image = NewFrameImage(fInput.DeviceSize, fInput.Format);
    Image.setDevicePixelRatio(fInput.Dpr);
  }
  if (fInput.Clip.isEmpty()) {
    fBits = Image.bits(); // detaches here, from the picture shown meanwhile, once, not in every band
  } else {
    // A clip's pixels are all drawn anew, into a picture of their own of which nothing but
    // the clip is written, so only the clip's pages are ever touched: copying the picture
    // shown meanwhile cost 7-30 ms of page faults at 4K. (A piece of the clip's size, drawn
    // shifted, differs in antialiasing.)
    fPiece = QImage(Image.size(), fInput.Format);
    fBits = fPiece.bits();
  }

  const std::size_t From = std::min(fInput.From, fCommands.size());
  fPlanRuns = (fCommands.size() - From + TPatchStack::cRunCommands - 1) / TPatchStack::cRunCommands;
  const std::size_t Pieces = std::clamp<std::size_t>(fPlanRuns / cPieceRuns, 1, Workers.Threads());
  fPieces.resize(Pieces);
  fPiecesLeft.store(Pieces, std::memory_order_relaxed);
  if (Pieces == 1) {
    PlanPiece(0);
    PieceDone(Workers, Self);
    return;
  }
  for (std::size_t Piece = 0; Piece < Pieces; ++Piece)
    Push(
        Workers, Self,
        [&Workers, Piece](const std::shared_ptr<TBandedDraw> &Draw) {
          Draw->PlanPiece(Piece);
          Draw->PieceDone(Workers, Draw);
        },
        [](TBandedDraw &Draw) {
          if (Draw.fPiecesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Draw.Release();
        });
}

// The runs of one piece, from the pen in force there: as PlanCheckpoints splits the whole,
// or, for a clip, those PlanWithin finds touching it.
void TBandedDraw::PlanPiece(std::size_t Piece) {
  if (fCancelled.load(std::memory_order_relaxed))
    return;
  const std::size_t From = std::min(fInput.From, fCommands.size());
  const std::size_t Pieces = fPieces.size();
  const std::size_t Start = From + fPlanRuns * Piece / Pieces * TPatchStack::cRunCommands;
  const std::size_t End = std::min(fCommands.size(), From + fPlanRuns * (Piece + 1) / Pieces * TPatchStack::cRunCommands);
  TStrokeBrush Pen = fInput.Pen;
  for (std::size_t Index = Start; Index > From; --Index)
    if (fCommands[Index - 1].Kind == TCanvasCommandKind::ckPen) {
      Pen = fCommands[Index - 1].PenBrush();
      break;
    }
  const QImage &Image = fInput.Image;
  if (!fInput.Clip.isEmpty()) {
    fPieces[Piece] = PlanWithin(fCommands.first(End), Start, Pen, fInput.Dpr, fInput.Clip);
    return;
  }
  fPieces[Piece] = PlanCheckpoints(fCommands.first(End), Start, Pen, fInput.Dpr, Image.rect(),
                                   static_cast<std::size_t>(Image.depth() / 8), fInput.Patches.Budget());
}

// The last piece done joins them and starts the bands.
void TBandedDraw::PieceDone(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self) {
  if (fPiecesLeft.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (fCancelled.load(std::memory_order_relaxed)) {
    Release();
    return;
  }
  TCheckpointPlan Plan = std::move(fPieces.front());
  for (std::size_t Piece = 1; Piece < fPieces.size(); ++Piece)
    Plan.Runs.insert(Plan.Runs.end(), fPieces[Piece].Runs.begin(), fPieces[Piece].Runs.end());
  Plan.EndPen = fPieces.back().EndPen;
  const QImage &Image = fInput.Image;
  Plan.FirstKept = FirstKeptRun(Plan.Runs, static_cast<std::size_t>(Image.depth() / 8), fInput.Patches.Budget());
  fPieces.clear();
  StartBands(Workers, Self, Plan);
}

// Each run keeps its pixels in a buffer of its own that the bands fill by rows.
void TBandedDraw::StartBands(TDrawWorkers &Workers, const std::shared_ptr<TBandedDraw> &Self, const TCheckpointPlan &Plan) {
  const QImage &Image = fInput.Image;
  std::size_t FirstKept = Plan.FirstKept;
  if (!fInput.Clip.isEmpty()) {
    // A clipped draw saves no checkpoint. Those it was given hold pixels from before the
    // clip's were drawn anew: the bands write them again as the draw passes their start.
    FirstKept = Plan.Runs.size();
    fInput.Patches.Visit([this](std::size_t Start, const QRect &Region, QImage &Pixels) {
      if (Region.intersects(fInput.Clip))
        fRedrawn.push_back({Start, Region, Pixels.bits(), Pixels.bytesPerLine()}); // detached before the bands share it
    });
  } else if (FirstKept > 0) {
    fInput.Patches.Clear();
  }
  fFirstKept = FirstKept;
  fEndPen = Plan.EndPen;
  for (std::size_t Run = 0; Run < Plan.Runs.size(); ++Run) {
    fRuns.push_back({Plan.Runs[Run], {}});
    if (Run >= fFirstKept && !Plan.Runs[Run].Region.isEmpty()) {
      fRuns.back().Saved = QImage(Plan.Runs[Run].Region.size(), fInput.Format);
      fRuns.back().Saved.bits(); // detached before the bands share it
    }
  }

  // Whole rows of the picture; a clip, which is small, in tiles across its columns too,
  // so that all threads share even a stroke's worth of pixels.
  const int Most = cBandsPerThread * static_cast<int>(Workers.Threads());
  const QRect Area = fInput.Clip.isEmpty() ? Image.rect() : fInput.Clip;
  const int Rows = std::clamp(Area.height() / cMinBandRows, 1, Most);
  const int Columns = fInput.Clip.isEmpty() ? 1 : std::clamp(Area.width() / cMinBandRows, 1, std::max(Most / Rows, 1));
  fBands = Rows * Columns;
  fBandsLeft.store(fBands, std::memory_order_relaxed);
  for (int Row = 0; Row < Rows; ++Row)
    for (int Column = 0; Column < Columns; ++Column) {
      const QRect Band(QPoint(Area.left() + Area.width() * Column / Columns, Area.top() + Area.height() * Row / Rows),
                       QPoint(Area.left() + Area.width() * (Column + 1) / Columns - 1,
                              Area.top() + Area.height() * (Row + 1) / Rows - 1));
      Push(
          Workers, Self,
          [Band](const std::shared_ptr<TBandedDraw> &Draw) {
            Draw->DrawBand(Band);
            Draw->BandDone();
          },
          [](TBandedDraw &Draw) { Draw.BandDone(); });
    }
}

void TBandedDraw::DrawBand(const QRect &Band) {
  const QImage &Image = fInput.Image;
  if (fCancelled.load(std::memory_order_relaxed) || Band.isEmpty())
    return;
  const QImage &Pixels = fPiece.isNull() ? Image : fPiece;
  const auto BytesPerLine = Pixels.bytesPerLine();
  const auto BytesPerPixel = static_cast<std::size_t>(Image.depth() / 8);
  // A picture of its own over the shared pixels, so each band has its own painter; the
  // system clip keeps each band's painter to its rows.
  QImage View(fBits, Pixels.width(), Pixels.height(), BytesPerLine, Image.format());
  View.setDevicePixelRatio(fInput.Dpr);
  View.paintEngine()->setSystemClip(QRegion(Band));
  QPainter Painter(&View);
  TPainterCanvas Canvas(Painter, fInput.Width, fInput.Height);
  if (fInput.ClearFirst) {
    const auto Size = View.deviceIndependentSize();
    Canvas.ClearRect({0, 0, static_cast<float>(Size.width()) + 1, static_cast<float>(Size.height()) + 1},
                     fInput.Background);
  }
  Canvas.Stroke() = fInput.Pen;

  // Pixels of Rect, within this band, as they stand, into Bits, which holds Region.
  const auto Save = [&](const QRect &Region, uchar *Bits, qsizetype Line, const QRect &Rect) {
    if (Rect.isEmpty())
      return;
    const auto RowBytes = static_cast<std::size_t>(Rect.width()) * BytesPerPixel;
    const auto Column = static_cast<qsizetype>(BytesPerPixel) * (Rect.left() - Region.left());
    for (int Y = Rect.top(); Y <= Rect.bottom(); ++Y)
      std::memcpy(Bits + (Y - Region.top()) * Line + Column,
                  fBits + Y * BytesPerLine + Rect.left() * static_cast<qsizetype>(BytesPerPixel), RowBytes);
  };
  const auto Commands = fCommands;
  std::size_t Redrawn = 0; // the next patch whose pixels are drawn anew
  // Those patches that begin before End: the pixels before each are those drawn so far.
  const auto SaveRedrawnBefore = [&](std::size_t End) {
    for (; Redrawn < fRedrawn.size() && fRedrawn[Redrawn].Start < End; ++Redrawn) {
      const TRedrawn &Patch = fRedrawn[Redrawn];
      Save(Patch.Region, Patch.Bits, Patch.Line, Patch.Region & Band);
    }
  };
  for (std::size_t Run = 0; Run < fRuns.size(); ++Run) {
    if (fCancelled.load(std::memory_order_relaxed))
      break;
    const TCheckpointRun &Piece = fRuns[Run].Run;
    if (Run >= fFirstKept && !Piece.Region.isEmpty()) // before the run is drawn over them
      Save(Piece.Region, const_cast<uchar *>(fRuns[Run].Saved.constBits()), fRuns[Run].Saved.bytesPerLine(),
           Piece.Region & Band); // detached in Prepare
    // Nothing of a run that misses the band reaches these pixels (its region is the union of
    // its lines' boxes, the same reckoning as ReplayWithin's); runs of a clipped draw may
    // leave gaps between them, which touch nothing of the clip.
    SaveRedrawnBefore(Piece.Start + 1);
    if (!Piece.Region.intersects(Band))
      continue;
    Canvas.Stroke() = Piece.Pen;
    std::size_t At = Piece.Start;
    for (; Redrawn < fRedrawn.size() && fRedrawn[Redrawn].Start < Piece.End; ++Redrawn) {
      const TRedrawn &Patch = fRedrawn[Redrawn];
      TCommandBounds::ReplayWithin(Commands.subspan(At, Patch.Start - At), Canvas, fInput.Dpr, Band);
      At = Patch.Start;
      Save(Patch.Region, Patch.Bits, Patch.Line, Patch.Region & Band);
    }
    TCommandBounds::ReplayWithin(Commands.subspan(At, Piece.End - At), Canvas, fInput.Dpr, Band);
  }
  SaveRedrawnBefore(Commands.size() + 1);
  Canvas.EndPaint();
}

void TBandedDraw::BandDone() {
  if (fBandsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  Release();
  if (fCancelled.load(std::memory_order_relaxed))
    return;
  TBandedDrawResult Result{std::move(fInput.Image), std::move(fInput.Patches), fEndPen, std::move(fPiece),
                           fInput.Clip};
  for (std::size_t Run = fFirstKept; Run < fRuns.size(); ++Run) {
    const TCheckpointRun &Piece = fRuns[Run].Run;
    Result.Patches.Push(Piece.Start, Piece.End, Piece.Region, std::move(fRuns[Run].Saved), Piece.Pen);
  }
  {
    const std::scoped_lock Lock(fMutex);
    fResult = std::move(Result);
    fFinished = true;
  }
  if (fDone)
    fDone();
}
