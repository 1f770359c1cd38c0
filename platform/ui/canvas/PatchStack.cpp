// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchStack.h"

#include "CommandBounds.h"
#include "FrameImage.h"


namespace {

std::size_t BytesOf(const QImage &Image) { return static_cast<std::size_t>(Image.sizeInBytes()); }

// Pixels a joined patch may hold beyond twice its runs' own, so that short runs side by side
// (a stroke drawn a segment at a time) always join.
constexpr qint64 cJoinSlack = 64 * 64;

// QImage::copy of an empty rectangle would copy the whole image.
QImage Copy(const QImage &Image, const QRect &Region) {
  return Region.isEmpty() ? QImage() : Image.copy(Region);
}

} // namespace

void TPatchStack::Clear() {
  fPatches.clear();
  fBytes = 0;
}

void TPatchStack::Save(const QImage &Image, std::size_t Start, std::size_t End, const QRect &Region,
                       const TStrokeBrush &Pen) {
  if (!fPatches.empty()) {
    TPatch &Top = fPatches.back();
    const QRect Joined = Top.Region.isEmpty() ? Region
                         : Region.isEmpty()     ? Top.Region
                                                : Top.Region.united(Region);
    // Runs far apart (strokes at either end of the picture) are not joined: their joined
    // rectangle, copied for every run that joins, cost up to 30-37 ms a stroke at 4K.
    const auto Area = [](const QRect &Rect) { return static_cast<qint64>(Rect.width()) * Rect.height(); };
    if (Top.End == Start && (Top.End - Top.Start) + (End - Start) <= cRunCommands &&
        Area(Joined) <= 2 * (Area(Top.Region) + Area(Region)) + cJoinSlack) {
      // Outside the top's region nothing changed since its Start, so the image shows what
      // the joined patch must hold there.
      QImage Pixels = Copy(Image, Joined);
      if (!Top.Region.isEmpty())
        CopyRect(Top.Pixels, Top.Pixels.rect(), Pixels, Top.Region.topLeft() - Joined.topLeft());
      fBytes -= BytesOf(Top.Pixels);
      Top.Pixels = std::move(Pixels);
      Top.Region = Joined;
      Top.End = End;
      fBytes += BytesOf(Top.Pixels);
      Trim();
      return;
    }
  }
  Push(Start, End, Region, Copy(Image, Region), Pen);
}

void TPatchStack::Push(std::size_t Start, std::size_t End, const QRect &Region, QImage Pixels,
                       const TStrokeBrush &Pen) {
  fBytes += BytesOf(Pixels);
  fPatches.push_back({Start, End, Region, std::move(Pixels), Pen});
  Trim();
}

bool TPatchStack::CanRestore(std::size_t Position) const {
  return !fPatches.empty() && fPatches.back().End == Position;
}

std::size_t TPatchStack::RestoreTop(QImage &Image, TStrokeBrush &Pen) {
  TPatch &Top = fPatches.back();
  Pen = Top.Pen;
  CopyRect(Top.Pixels, Top.Pixels.rect(), Image, Top.Region.topLeft());
  const std::size_t Start = Top.Start;
  fBytes -= BytesOf(Top.Pixels);
  fPatches.pop_back();
  return Start;
}

void TPatchStack::Splice(std::size_t At, std::size_t Removed, const std::function<TStrokeBrush(std::size_t Start)> &PenAt) {
  auto Kept = fPatches.end();
  while (Kept != fPatches.begin() && (Kept - 1)->Start >= At + Removed)
    --Kept;
  for (auto Patch = fPatches.begin(); Patch != Kept; ++Patch)
    fBytes -= BytesOf(Patch->Pixels);
  fPatches.erase(fPatches.begin(), Kept);
  // A patch whose pen is no longer the one in force at its start holds no line drawn before
  // its first pen command but those the caller draws anew.
  for (TPatch &Patch : fPatches) {
    Patch.Start -= Removed;
    Patch.End -= Removed;
    Patch.Pen = PenAt(Patch.Start);
  }
}

void TPatchStack::Visit(const std::function<void(std::size_t Start, const QRect &Region, QImage &Pixels)> &Each) {
  for (TPatch &Patch : fPatches)
    Each(Patch.Start, Patch.Region, Patch.Pixels);
}

void TPatchStack::Trim() {
  while (fBytes > fBudget && !fPatches.empty()) {
    fBytes -= BytesOf(fPatches.front().Pixels);
    fPatches.pop_front();
  }
}

TCheckpointPlan PlanCheckpoints(std::span<const TCanvasCommand> Commands, std::size_t From, const TStrokeBrush &Pen,
                                double Dpr, const QRect &Rect, std::size_t BytesPerPixel, std::size_t Budget) {
  TCheckpointPlan Plan;
  TCommandBounds Bounds(Pen, Dpr, Rect);
  Plan.EndPen = Pen;
  for (std::size_t Start = From; Start < Commands.size(); Start += TPatchStack::cRunCommands) {
    const auto Piece = Commands.subspan(Start, std::min(TPatchStack::cRunCommands, Commands.size() - Start));
    Plan.Runs.push_back({Start, Start + Piece.size(), Bounds.Of(Piece), Plan.EndPen});
    for (const TCanvasCommand &Command : Piece)
      if (Command.Kind == TCanvasCommandKind::ckPen)
        Plan.EndPen = Command.PenBrush();
  }
  Plan.FirstKept = FirstKeptRun(Plan.Runs, BytesPerPixel, Budget);
  return Plan;
}

TCheckpointPlan PlanWithin(std::span<const TCanvasCommand> Commands, std::size_t From, const TStrokeBrush &Pen,
                           double Dpr, const QRect &Clip) {
  TCheckpointPlan Plan;
  TStrokeBrush Current = Pen;
  TCommandBounds::TTouchTest Touch(Current.Thickness, Dpr, Clip);
  for (std::size_t Index = From; Index < Commands.size(); ++Index) {
    const TCanvasCommand &Command = Commands[Index];
    if (Command.Kind == TCanvasCommandKind::ckPen) {
      Current = Command.PenBrush();
      Touch = TCommandBounds::TTouchTest(Current.Thickness, Dpr, Clip);
      continue;
    }
    // Clears are rare and mostly cover the canvas: taken as touching.
    if (Command.Kind == TCanvasCommandKind::ckLine && !Touch.MayTouch(Command))
      continue;
    if (!Plan.Runs.empty() && Plan.Runs.back().End == Index)
      ++Plan.Runs.back().End;
    else
      Plan.Runs.push_back({Index, Index + 1, Clip, Current});
  }
  Plan.EndPen = Current;
  Plan.FirstKept = Plan.Runs.size();
  return Plan;
}

std::size_t FirstKeptRun(std::span<const TCheckpointRun> Runs, std::size_t BytesPerPixel, std::size_t Budget) {
  std::size_t First = Runs.size();
  for (std::size_t Bytes = 0; First > 0; --First) {
    const QRect &Region = Runs[First - 1].Region;
    Bytes += static_cast<std::size_t>(Region.width()) * static_cast<std::size_t>(Region.height()) * BytesPerPixel;
    if (Bytes > Budget)
      break;
  }
  return First;
}
