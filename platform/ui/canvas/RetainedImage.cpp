// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetainedImage.h"

#include "BandedDraw.h"
#include "DrawWorkers.h"
#include "FrameImage.h"
#include "PainterCanvas.h"

#include <QPainter>

#include <malloc.h>

#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Hands the allocator's free pages back to the system. The sanitizers bring allocators of
// their own, which the C library's trim must not walk.
void TrimHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}

} // namespace

QSize TRetainedImage::DeviceSize(const TRetainedFrame &Frame) {
  // The small slack keeps 1100.0000000002 from rounding up to a pixel that is not there.
  const auto Device = [&](int Logical) {
    return static_cast<int>(std::ceil(Logical * Frame.Dpr - 1e-6));
  };
  return {Device(Frame.Width), Device(Frame.Height)};
}

// The callback, replaceable while a draw runs on another thread.
struct TRetainedImage::TReady {
  std::mutex Mutex;
  std::function<void()> Call;
  void operator()() {
    const std::scoped_lock Lock(Mutex);
    if (Call)
      Call();
  }
};

TRetainedImage::TRetainedImage() : fReady(std::make_shared<TReady>()) {}

void TRetainedImage::SetReady(std::function<void()> Ready) {
  const std::scoped_lock Lock(fReady->Mutex);
  fReady->Call = std::move(Ready);
}

TRetainedImage::~TRetainedImage() { CancelDraw(); }

void TRetainedImage::RequestRepaint() { (*fReady)(); }

bool TRetainedImage::ShowsGeometryOf(const TRetainedFrame &Frame) const {
  return fValid && Frame.Width == fFrame.Width && Frame.Height == fFrame.Height && Frame.Dpr == fFrame.Dpr &&
         Frame.Format == fFrame.Format;
}

bool TRetainedImage::StandIn(const TRetainedFrame &Frame) {
  if (ShowsGeometryOf(Frame))
    return true; // the picture as it is; a draw under way goes on, as it would for Update
  CancelDraw();
  if (fImage.isNull())
    return false;
  SetGeometry(Frame, true);
  fFrame = Frame;
  fValid = false; // a stand-in, not the picture of any list
  return true;
}

void TRetainedImage::SetWorkers(std::shared_ptr<TDrawWorkers> Workers) {
  if (fJob)
    fValid = false; // the picture is a stand-in the cancelled draw will not replace
  CancelDraw();
  fWorkers = std::move(Workers);
}

TDrawWorkers &TRetainedImage::Workers() {
  if (!fWorkers)
    fWorkers = std::make_shared<TDrawWorkers>();
  return *fWorkers;
}

// Giving a hundred MB of checkpoints or a 4K frame back to the system took the window's
// thread tens of ms here (its page tables are torn down), so a worker does it. Patches below
// the allocator's mapping threshold (which rises to 32 MB once a frame was freed) are freed
// into its arenas, which kept hundreds of MB of them as a drawing streamed in at 4K: the
// worker hands the free pages back too.
template <typename TDoomed> void TRetainedImage::Discard(TDoomed &&Doomed) {
  Workers().Push([Held = std::make_shared<std::decay_t<TDoomed>>(std::forward<TDoomed>(Doomed))]() mutable {
    Held.reset();
    TrimHeap();
  });
}

namespace {

// A pen up to this wide costs a line about what a thin one does; a wider round pen fills
// about its disc along each segment, so its line costs as its area does.
constexpr double cOrdinaryPen = 60.0;

} // namespace

bool TRetainedImage::Light(std::span<const TCanvasCommand> Commands, std::size_t From, TStrokeBrush Pen) const {
  if (Commands.size() - std::min(From, Commands.size()) > fAsyncCommands)
    return false;
  double Cost = 0;
  for (std::size_t Index = From; Index < Commands.size(); ++Index) {
    const TCanvasCommand &Command = Commands[Index];
    if (Command.Kind == TCanvasCommandKind::ckPen)
      Pen = Command.PenBrush();
    const double Ratio = Command.Kind == TCanvasCommandKind::ckLine ? Pen.Thickness / cOrdinaryPen : 0.0;
    Cost += Ratio > 1.0 ? Ratio * Ratio : 1.0; // NaN: 1
    if (Cost > static_cast<double>(fAsyncCommands))
      return false;
  }
  return true;
}

TRetainedUpdate TRetainedImage::Update(const TRetainedFrame &Frame,
                                       std::span<const TCanvasCommand> Commands,
                                       std::size_t Common, const QRect &Dropped, bool Spliced, const TLend &Lend) {
  using enum TRetainedPath;
  const bool SameGeometry = ShowsGeometryOf(Frame);
  const bool SameFrame = SameGeometry && Frame.Background == fFrame.Background;
  bool Full = !SameFrame;
  QRect Touched = Dropped;
  if (fJob && Spliced) {
    // What the picture shown meanwhile lacks is not known past Common: drawn anew.
    CancelDraw();
    Full = true;
  }
  if (fJob) {
    fJobAgreed = std::min(fJobAgreed, Common);
    fJobDropped |= Dropped;
    if (!SameFrame) {
      CancelDraw(); // drawing at a size or on a background no longer wanted
    } else if (!TakeFinished(Common, Touched)) {
      // Still drawing: what changed goes onto the picture shown meanwhile, at once. What
      // was dropped stays on it until the exact picture comes.
      const std::size_t From = std::min(fShown, Common);
      const std::size_t Count = Commands.size() - From;
      if (fJobDirect && Light(Commands, 0, {})) {
        fShown = Commands.size();
        return {rpPending, 0, true};
      }
      if (Light(Commands, From, fShownPen)) {
        if (Count > 0)
          DrawOver(Commands, From);
        fShown = Commands.size();
        return {rpPending, Count};
      }
      CancelDraw(); // too much to draw meanwhile: draw everything anew off the thread
      Full = true;
    }
  }

  std::size_t From = fShown;
  TStrokeBrush Pen = fShownPen;
  TRetainedPath Kind = From < Commands.size() ? rpSuffix : rpUnchanged;
  // Walk the checkpoints back to where the two lists agree. Outside Touched the picture
  // shows the first Kept commands: the shared ones, or all of a spliced list.
  const std::size_t Kept = Spliced ? Commands.size() : Common;
  bool Redraw = false;
  while (!Full && From > Common) {
    if (Spliced || !fPatches.CanRestore(From)) {
      // Few shared commands are drawn anew as fast, and leave checkpoints down to the first;
      // so is most of the picture, in one draw instead of two.
      const auto Area = [](QSize Size) { return static_cast<qint64>(Size.width()) * Size.height(); };
      Redraw = !fUnscaled && !Light(Commands.first(Kept), 0, {}) && 2 * Area(Touched.size()) < Area(fShownSize);
      Full = !Redraw;
      break;
    }
    From = fPatches.RestoreTop(fImage, Pen);
    Kind = rpRestore;
  }
  if (Redraw) {
    // Past the oldest checkpoint, or past a run taken out of the middle: outside the pixels
    // the lists could paint differently the picture shows the kept commands already, so only
    // those pixels are drawn anew, on the workers. No checkpoint below holds any more, but
    // those of a spliced list past the run do, their pixels there drawn anew by the draw too.
    if (Spliced)
      fPatches.Splice(Common, fShown - Commands.size(), [&](std::size_t Start) { return PenBefore(Commands, Start); });
    else
      DiscardPatches();
    fFrame = Frame;
    fShown = Kept;
    if (!Touched.isEmpty())
      StartDraw(Commands.first(Kept), Lend, 0, {}, true, Touched);
    if (Light(Commands, Kept, PenBefore(Commands, Kept))) {
      // What follows goes over the picture shown meanwhile, as for any draw under way.
      if (Commands.size() > Kept)
        DrawOver(Commands, Kept);
      fShown = Commands.size();
    }
    if (fJob)
      return {rpPending, fShown - Kept};
    From = fShown;
    Pen = PenBefore(Commands, From);
    Kind = rpRedraw;
  }
  if (Full) {
    DiscardPatches();
    From = 0;
    Pen = {};
    Kind = rpFull;
  }
  fShown = Commands.size();
  const std::size_t Count = Commands.size() - From;
  // A few commands at a new size are drawn straight onto the surface, exact, while a worker
  // makes the new frame: its first write costs the window's thread a page fault per 2 MB.
  const bool Light = this->Light(Commands, From, Pen);
  const bool Direct = !SameGeometry && !fImage.isNull() && Light && FrameBytes(Frame) >= cDirectFrameBytes;
  if (!Light || Direct) {
    // Meanwhile the old picture stands in, at the new size.
    if (!SameGeometry)
      SetGeometry(Frame, true);
    fFrame = Frame;
    fValid = true;
    StartDraw(Commands, Lend, From, Pen, Full);
    fJobDirect = Direct;
    return {rpPending, 0, Direct};
  }
  if (!SameGeometry || fUnscaled) // a stand-in left unscaled is no picture to draw on
    SetGeometry(Frame, false);
  fFrame = Frame;
  fValid = true;
  if (Full || From < Commands.size())
    Draw(Commands, From, Pen, Full);
  else
    fShownPen = Pen;
  return {Kind, Count};
}

std::size_t TRetainedImage::FrameBytes(const TRetainedFrame &Frame) {
  const QSize Size = DeviceSize(Frame);
  return static_cast<std::size_t>(Size.width()) * static_cast<std::size_t>(Size.height()) *
         static_cast<std::size_t>(QImage::toPixelFormat(Frame.Format).bitsPerPixel() / 8);
}

void TRetainedImage::SetGeometry(const TRetainedFrame &Frame, bool KeepPicture) {
  // The old checkpoints are of no use at a new size; the old picture only as a stand-in,
  // kept at its old size: a fresh frame costs the window's thread its page faults (hundreds
  // of ms at 4K), so it is scaled onto the surface when shown and made only when a stroke
  // arrives to be drawn on it.
  DiscardPatches();
  fShownSize = DeviceSize(Frame);
  if (KeepPicture && !fImage.isNull()) {
    fUnscaled = true;
  } else {
    fUnscaled = false;
    Discard(std::exchange(fImage, QImage()));
    fImage = NewFrameImage(fShownSize, Frame.Format);
    if (KeepPicture)
      fImage.fill(QColor::fromRgba(Frame.Background));
    fImage.setDevicePixelRatio(Frame.Dpr);
  }
  fPatches.SetBudget(TPatchStack::cFrames * FrameBytes(Frame));
}

void TRetainedImage::ScaleStandIn() {
  if (!fUnscaled)
    return;
  // Nearest pixel, as Show draws it: a smooth scale of a full frame costs tens of ms.
  QImage Scaled = fImage.scaled(fShownSize, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(fFrame.Format);
  Discard(std::exchange(fImage, QImage()));
  fImage = std::move(Scaled);
  fImage.setDevicePixelRatio(fFrame.Dpr);
  fUnscaled = false;
}

void TRetainedImage::Show(QPainter &Painter) const {
  if (!fUnscaled && CopyFrame(Painter, fImage))
    return;
  Painter.save();
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.setOpacity(1.0);
  if (!fUnscaled) {
    Painter.drawImage(QPointF(0, 0), fImage);
  } else {
    // In device pixels, then the old picture's pixels stretched over the new frame's.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.setWorldTransform(QTransform::fromScale(static_cast<double>(fShownSize.width()) / fImage.width() / fFrame.Dpr,
                                                    static_cast<double>(fShownSize.height()) / fImage.height() / fFrame.Dpr),
                              true);
    Painter.drawImage(QRectF(0, 0, fImage.width(), fImage.height()), fImage, QRectF(fImage.rect()));
  }
  Painter.restore();
}

bool TRetainedImage::CommandsInUse() {
  std::erase_if(fReaders, [](const std::shared_ptr<TBandedDraw> &Draw) { return !Draw->Reading(); });
  return !fReaders.empty();
}

void TRetainedImage::DiscardPatches() {
  TPatchStack Empty;
  Empty.SetBudget(fPatches.Budget());
  Discard(std::exchange(fPatches, std::move(Empty)));
}

void TRetainedImage::StartDraw(std::span<const TCanvasCommand> Commands, const TLend &Lend, std::size_t From,
                               const TStrokeBrush &Pen, bool ClearFirst, const QRect &Clip) {
  TBandedDrawInput Input;
  // Shared, not copied: the draw detaches its own copy on a worker, so the window's thread
  // pays for no fresh frame; this one is shown (and drawn on, detaching) meanwhile.
  if (!ClearFirst || !Clip.isEmpty())
    Input.Image = fImage;
  Input.Clip = Clip;
  Input.DeviceSize = fShownSize;
  Input.Dpr = fFrame.Dpr;
  Input.Format = fFrame.Format;
  Input.Width = fFrame.Width;
  Input.Height = fFrame.Height;
  Input.ClearFirst = ClearFirst;
  Input.Background = fFrame.Background;
  // The canvas's own list, not a copy: the canvas copies it only if it changes it meanwhile.
  Input.Commands = Lend();
  Input.Count = Commands.size();
  Input.From = From;
  Input.Pen = Pen;
  Input.Patches = std::exchange(fPatches, TPatchStack());
  fPatches.SetBudget(Input.Patches.Budget());
  fJob = TBandedDraw::Start(Workers(), std::move(Input), [Ready = fReady] { (*Ready)(); });
  fReaders.push_back(fJob);
  fJobShown = Commands.size();
  fJobAgreed = fJobShown;
  fJobDropped = QRect();
}

bool TRetainedImage::Drawing() const { return fJob && !fJob->Finished(); }

bool TRetainedImage::TakeFinished(std::size_t &Common, QRect &Dropped) {
  if (!fJob->Finished())
    return false;
  std::optional<TBandedDrawResult> Result = fJob->Take();
  fJob.reset();
  if (!Result->Piece.isNull()) {
    // The clip's pixels go into the picture the draw began on, in place once the one shown
    // meanwhile lets go of it (unless drawing over it made it a copy of its own).
    if (fImage.constBits() == Result->Image.constBits())
      fImage = QImage();
    CopyRect(Result->Piece, Result->Clip, Result->Image, Result->Clip.topLeft());
    Discard(std::move(Result->Piece));
  }
  if (QImage Old = std::exchange(fImage, std::move(Result->Image)); !Old.isNull())
    Discard(std::move(Old));
  fUnscaled = false;
  const std::size_t Budget = fPatches.Budget();
  fPatches = std::move(Result->Patches);
  fPatches.SetBudget(Budget);
  fShown = fJobShown;
  fShownPen = Result->Pen;
  Common = fJobAgreed; // what the list now shares with the one the picture shows
  Dropped = fJobDropped;
  return true;
}

void TRetainedImage::CancelDraw() {
  if (fJob) {
    fJob->Cancel();
    fJob.reset();
  }
}

void TRetainedImage::DrawOver(std::span<const TCanvasCommand> Commands, std::size_t From) {
  ScaleStandIn();
  QPainter Painter(&fImage);
  TPainterCanvas Canvas(Painter, fFrame.Width, fFrame.Height);
  Canvas.Stroke() = PenBefore(Commands, From);
  ReplayCommands(Commands.subspan(From), Canvas);
  Canvas.EndPaint();
}

void TRetainedImage::Draw(std::span<const TCanvasCommand> Commands, std::size_t From, const TStrokeBrush &Pen,
                          bool ClearFirst) {
  QPainter Painter(&fImage);
  TPainterCanvas Canvas(Painter, fFrame.Width, fFrame.Height);
  if (ClearFirst) {
    // The whole image, past the logical size when the pixel ratio leaves a partial pixel.
    const auto Size = fImage.deviceIndependentSize();
    Canvas.ClearRect({0, 0, static_cast<float>(Size.width()) + 1, static_cast<float>(Size.height()) + 1},
                     fFrame.Background);
  }
  Canvas.Stroke() = Pen;
  const TCheckpointPlan Plan = PlanCheckpoints(Commands, From, Pen, fFrame.Dpr, fImage.rect(),
                                               static_cast<std::size_t>(fImage.depth() / 8), fPatches.Budget());
  if (Plan.FirstKept > 0)
    fPatches.Clear();
  for (std::size_t Run = 0; Run < Plan.Runs.size(); ++Run) {
    const TCheckpointRun &Piece = Plan.Runs[Run];
    if (Run >= Plan.FirstKept)
      fPatches.Save(fImage, Piece.Start, Piece.End, Piece.Region, Piece.Pen);
    ReplayCommands(Commands.subspan(Piece.Start, Piece.End - Piece.Start), Canvas);
  }
  fShownPen = Canvas.Stroke();
  Canvas.EndPaint();
}
