// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetainedCanvas.h"

#include "DrawWorkers.h"
#include "FrameImage.h"
#include "ItemJob.h"
#include "PainterCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <utility>

namespace {

// The image a painter's engine writes into, when it is one: a QImage surface, or the
// backing store of a widget under the raster engine.
const QImage *TargetImage(QPainter &Painter) {
  const QPaintEngine *Engine = Painter.paintEngine();
  const QPaintDevice *Device = Engine ? Engine->paintDevice() : nullptr;
  if (Device == nullptr || Device->devType() != QInternal::Image)
    return nullptr;
  return static_cast<const QImage *>(Device);
}

QRectF Normalized(const TRectF &Rect) {
  return QRectF(QPointF(Rect.Left, Rect.Top), QPointF(Rect.Right, Rect.Bottom)).normalized();
}

// Whether copying the picture onto the surface gives every pixel a direct paint could
// change: the painter is untransformed, and every pixel it may write lies in the picture
// and in the area the paint cleared first.
bool PictureCoversSurface(QPainter &Painter, QSize Shown, double Dpr, const TRectF &Cleared) {
  if (!Painter.worldTransform().isIdentity())
    return false;
  const QTransform Device = Painter.deviceTransform();
  if (Device.type() > QTransform::TxScale || Device.m11() != Dpr || Device.m22() != Dpr)
    return false;
  // The pixels the painter can write, in device coordinates.
  std::optional<QRect> Writable;
  const auto Within = [&](const QRect &Rect) { Writable = Writable ? Writable->intersected(Rect) : Rect; };
  if (const QImage *Target = TargetImage(Painter))
    Within(Target->rect());
  if (const QRegion System = Painter.paintEngine()->systemClip(); !System.isEmpty())
    Within(System.boundingRect());
  if (Painter.hasClipping())
    Within(Device.mapRect(Painter.clipBoundingRect()).toAlignedRect());
  if (!Writable)
    return false;
  if (Writable->isEmpty())
    return true;
  const QRectF Pixels(*Writable);
  // A clear fills the pixels whose centres it covers, so containing their edges is enough.
  return QRectF(Device.map(QPointF(0, 0)), QSizeF(Shown)).contains(Pixels) &&
         Device.mapRect(Normalized(Cleared)).contains(Pixels);
}

qint64 AreaOf(const QRect &Rect) { return static_cast<qint64>(Rect.width()) * Rect.height(); }



// Hands the allocator's free pages back to the system. The sanitizers bring allocators of
// their own, which the C library's trim must not walk.
void TrimHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}

} // namespace

// The callback, replaceable while a job runs on another thread.
struct TRetainedCanvas::TReady {
  std::mutex Mutex;
  std::function<void()> Call;
  void operator()() {
    const std::scoped_lock Lock(Mutex);
    if (Call)
      Call();
  }
};

TRetainedCanvas::TRetainedCanvas() : fReady(std::make_shared<TReady>()) {}

TRetainedCanvas::~TRetainedCanvas() { CancelJob(); }

void TRetainedCanvas::SetRepaintRequest(std::function<void()> Request) {
  const std::scoped_lock Lock(fReady->Mutex);
  fReady->Call = std::move(Request);
}

void TRetainedCanvas::SetWorkers(std::shared_ptr<TDrawWorkers> Workers) {
  CancelJob();
  fWorkers = std::move(Workers);
}

TDrawWorkers &TRetainedCanvas::Workers() {
  if (!fWorkers)
    fWorkers = std::make_shared<TDrawWorkers>();
  return *fWorkers;
}

bool TRetainedCanvas::Drawing() const { return fJob && !fJob->Finished(); }

TRetainedMemory TRetainedCanvas::Memory() const {
  return {static_cast<std::size_t>(fImage.sizeInBytes()), fPatches.Bytes(), fItems.capacity() * sizeof(TShownItem)};
}

// Giving a hundred MB of checkpoints or a 4K frame back to the system took the window's
// thread tens of ms here (its page tables are torn down), so a worker does it, and hands the
// allocator's free pages back too: it kept hundreds of MB of patches as a drawing streamed in.
template <typename TDoomed> void TRetainedCanvas::Discard(TDoomed &&Doomed) {
  Workers().Push([Held = std::make_shared<std::decay_t<TDoomed>>(std::forward<TDoomed>(Doomed))]() mutable {
    Held.reset();
    TrimHeap();
  });
}

void TRetainedCanvas::DiscardPatches() {
  TPatchStack Empty;
  Empty.SetBudget(fPatches.Budget());
  if (!fPatches.Empty())
    Discard(std::exchange(fPatches, std::move(Empty)));
}

// ---- The paint ----------------------------------------------------------------------------

void TRetainedCanvas::BeginPaint(QPainter &Painter, int Width, int Height) {
  if (fPainting)
    fValid = false; // the last paint never ended (it threw) and may have left the picture half drawn
  fPainter = &Painter;
  fWidth = Width;
  fHeight = Height;
  ResetBrushes();
  fPainting = true;
  fHasBase = false;
  fGiven.reset();
  fDirect.reset();
}

void TRetainedCanvas::Keep(std::shared_ptr<const TItemList> Items) {
  if (fPainting && !fDirect)
    fGiven = std::move(Items);
}

// A paint that draws other than through Keep goes straight to the surface, a list kept
// before it drawn there first.
TPainterCanvas &TRetainedCanvas::Direct() {
  if (!fDirect) {
    fDirect = std::make_unique<TPainterCanvas>(*fPainter, fWidth, fHeight);
    if (fHasBase)
      fDirect->ClearRect(fBaseRect, fBaseColor);
    for (std::uint32_t Index = 0; fGiven && Index < fGiven->Count(); ++Index)
      fGiven->Replay(*fDirect, Index);
    fGiven.reset();
  }
  fDirect->Stroke() = Stroke();
  fDirect->Fill() = Fill();
  return *fDirect;
}

void TRetainedCanvas::ClearRect(const TRectF &ARect, TAlphaColor AColor) {
  if (!fDirect && !fGiven && (!fHasBase || Normalized(ARect).contains(Normalized(fBaseRect)))) {
    // The clear a paint starts with (or one over all of it) decides only which pixels are
    // shown: the picture is of the whole surface, on this background.
    fHasBase = true;
    fBaseRect = ARect;
    fBaseColor = AColor;
    return;
  }
  Direct().ClearRect(ARect, AColor);
}

void TRetainedCanvas::DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
  Direct().DrawLine(APt1, APt2, AOpacity);
}

void TRetainedCanvas::EndPaint() {
  QPainter &Painter = *fPainter;
  fPainter = nullptr;
  fPainting = false;
  fLastDrawn = 0;
  fLastShowedCache = false;
  fLastPath = TRetainedPath::rpNone;
  if (fDirect) {
    fDirect->EndPaint();
    fDirect.reset();
    return;
  }
  const std::shared_ptr<const TItemList> Items = std::exchange(fGiven, nullptr);
  if (!Items || !fHasBase) {
    DrawDirect(Painter, Items.get());
    return;
  }
  const QImage *Target = TargetImage(Painter);
  const TPictureFrame Frame{fWidth, fHeight, Painter.device()->devicePixelRatio(),
                            Target ? Target->format() : QImage::Format_ARGB32_Premultiplied, fBaseColor};
  // The picture follows the list either way, so that the next paint that can show it does.
  fLastPath = Update(Frame, Items);
  if (PictureCoversSurface(Painter, Frame.DeviceSize(), Frame.Dpr, fBaseRect)) {
    Show(Painter);
    fLastShowedCache = true;
  } else {
    DrawDirect(Painter, Items.get());
  }
}

void TRetainedCanvas::DrawDirect(QPainter &Painter, const TItemList *Items) {
  TPainterCanvas Canvas(Painter, fWidth, fHeight);
  if (fHasBase)
    Canvas.ClearRect(fBaseRect, fBaseColor);
  for (std::uint32_t Index = 0; Items != nullptr && Index < Items->Count(); ++Index)
    Items->Replay(Canvas, Index);
  Canvas.EndPaint();
  fLastDrawn += Items != nullptr ? Items->Count() : 0;
}

void TRetainedCanvas::Show(QPainter &Painter) const {
  if (!fImage.isNull() && !fUnscaled && CopyFrame(Painter, fImage))
    return;
  Painter.save();
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.setOpacity(1.0);
  if (fImage.isNull()) {
    Painter.fillRect(Normalized(fBaseRect), QColor::fromRgba(fBaseColor));
  } else if (!fUnscaled) {
    Painter.drawImage(QPointF(0, 0), fImage);
  } else {
    // The old picture's pixels stretched over the new frame's, nearest pixel: a smooth scale
    // of a full frame costs tens of ms.
    const QSize Shown = fFrame.DeviceSize();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.setWorldTransform(QTransform::fromScale(static_cast<double>(Shown.width()) / fImage.width() / fFrame.Dpr,
                                                    static_cast<double>(Shown.height()) / fImage.height() / fFrame.Dpr),
                              true);
    Painter.drawImage(QRectF(0, 0, fImage.width(), fImage.height()), fImage, QRectF(fImage.rect()));
  }
  Painter.restore();
}

// ---- Bringing the picture to the list -----------------------------------------------------

TRetainedPath TRetainedCanvas::Update(const TPictureFrame &Frame, const std::shared_ptr<const TItemList> &Items) {
  if (fJob && fJob->Finished())
    TakeJob();
  if (fJob) {
    if (fJob->Input().Frame == Frame) {
      DrawOverStandIn(Items);
      return TRetainedPath::rpPending;
    }
    CancelJob(); // drawing at a size or on a background no longer wanted
  }
  const TRetainedPath Path = !fValid || !(fFrame == Frame) ? DrawAnew(Frame, Items) : Follow(Items);
  // What fItems names now is of Items, but while a job draws everything anew (the old
  // picture's items stand in, or none).
  if (fValid || fItems.empty())
    fShown = Items;
  return Path;
}

// Everything anew: on this thread when it is little, else on the workers, the old picture
// standing in meanwhile.
TRetainedPath TRetainedCanvas::DrawAnew(const TPictureFrame &Frame, const std::shared_ptr<const TItemList> &Items) {
  const std::uint32_t Count = Items->Count();
  // Measured here only as far as this thread may draw: the workers measure a long list.
  std::vector<TShownItem> Table;
  const bool Light = MeasureItems(*Items, 0, Count, {}, Frame, Table, fAsyncCost);
  if (!Light)
    Table.clear();
  DiscardPatches();
  fPatches.SetBudget(TPatchStack::cFrames * Frame.Bytes());
  if (Light) {
    if (!fFrame.SameGeometry(Frame) || fUnscaled || fImage.isNull() || !fImage.isDetached()) {
      if (!fImage.isNull())
        Discard(std::exchange(fImage, QImage()));
      fImage = NewFrameImage(Frame.DeviceSize(), Frame.Format);
      fImage.setDevicePixelRatio(Frame.Dpr);
    }
    fFrame = Frame;
    fUnscaled = false;
    fItems.clear();
    DrawNow(*Items, 0, {}, std::move(Table), true, fPatches.Budget());
    fValid = true;
    return TRetainedPath::rpFull;
  }
  // The old picture stands in, scaled when shown; what it shows stays in fItems, so that new
  // items can be drawn over it.
  if (!fValid)
    fItems.clear();
  fUnscaled = !fImage.isNull() && fImage.size() != Frame.DeviceSize();
  fFrame = Frame;
  fValid = false;
  StartJob(Items, 0, {}, QImage(), {}, std::move(Table));
  return TRetainedPath::rpPending;
}

// The picture shows fItems; Items is the list now, on the same frame.
TRetainedPath TRetainedCanvas::Follow(const std::shared_ptr<const TItemList> &Items) {
  const std::uint32_t Count = Items->Count();
  const auto Shown = static_cast<std::uint32_t>(fItems.size());
  // fItems names the first Shown of fShown's items.
  const std::uint32_t Common = std::min(fShown ? Items->Common(*fShown) : 0, Shown);
  if (Common == Shown)
    return DrawOn(Items, Common, Common == Count ? TRetainedPath::rpUnchanged : TRetainedPath::rpSuffix);

  if (const auto Removed = RemovedRun(*Items, Common)) {
    // Items [Common, Common + Removed) were taken out and all after them kept. They drew
    // with the pen the run left; where that differs from the one before it, they change too,
    // until the two pens agree again.
    QRect Area;
    for (std::uint32_t Index = Common; Index < Common + *Removed; ++Index)
      Area |= fItems[Index].Area;
    TStrokeBrush Before = Common > 0 ? fItems[Common - 1].Pen : TStrokeBrush{};
    TStrokeBrush After = fItems[Common + *Removed - 1].Pen;
    fItems.erase(fItems.begin() + Common, fItems.begin() + Common + *Removed);
    for (std::uint32_t Index = Common; Index < fItems.size() && !(Before == After); ++Index) {
      After = fItems[Index].Pen;
      Area |= fItems[Index].Area;
      fItems[Index] = MeasureItem(*Items, Index, Before, fFrame);
      Area |= fItems[Index].Area;
      Before = fItems[Index].Pen;
    }
    DiscardPatches();
    return Redraw(Items, static_cast<std::uint32_t>(fItems.size()), Area);
  }

  // Dropped at the end (an undo), maybe with new items after: checkpoints back to Common.
  std::uint32_t At = Shown;
  while (At > Common && fPatches.CanRestore(At))
    At = fPatches.RestoreTop(fImage);
  if (At <= Common) {
    fItems.resize(At);
    return DrawOn(Items, At, TRetainedPath::rpRestore);
  }
  // Past the checkpoints: the pixels of the dropped items still shown are drawn anew.
  QRect Area;
  for (std::uint32_t Index = Common; Index < At; ++Index)
    Area |= fItems[Index].Area;
  fItems.resize(Common);
  DiscardPatches();
  return Redraw(Items, Common, Area);
}

// Items [Common, Common + Run) of those shown that Items lacks, when all shown after them
// follow in Items at Common on.
std::optional<std::uint32_t> TRetainedCanvas::RemovedRun(const TItemList &Items, std::uint32_t Common) const {
  const auto Shown = static_cast<std::uint32_t>(fItems.size());
  if (Common >= Items.Count())
    return std::nullopt;
  const void *Next = Items.Identity(Common);
  std::uint32_t Run = 1;
  while (Common + Run < Shown && fItems[Common + Run].Identity != Next)
    ++Run;
  if (Common + Run >= Shown || Items.Count() - Common < Shown - Common - Run)
    return std::nullopt;
  for (std::uint32_t Index = Common + Run; Index < Shown; ++Index)
    if (fItems[Index].Identity != Items.Identity(Index - Run))
      return std::nullopt;
  return Run;
}

// The picture shows Items' first Upto but within Area, where it shows other pixels: they are
// drawn anew from those items (most of the picture: all of it anew), then the rest on top.
TRetainedPath TRetainedCanvas::Redraw(const std::shared_ptr<const TItemList> &Items, std::uint32_t Upto, const QRect &Area) {
  if (2 * AreaOf(Area) >= AreaOf(fImage.rect())) {
    fValid = false;
    return DrawAnew(fFrame, Items);
  }
  if (!Area.isEmpty()) {
    if (CostBetween(0, Upto, Area) > fAsyncCost) {
      // The entries go with the job and come back with its picture: a million of them are
      // 40 MB, not to be copied on this thread.
      StartJob(Items, 0, {}, fImage, Area, std::exchange(fItems, {}));
      return TRetainedPath::rpPending;
    }
    std::vector<TItemRun> Runs = RunsWithin(fItems, 0, Area);
    TBandDraw{fImage.bits(), &fImage, fFrame, true, Items.get(), 0, fItems, {}, Runs}(Area);
    fLastDrawn += Runs.size();
  }
  return DrawOn(Items, Upto, TRetainedPath::rpRedraw);
}

// The picture shows Items' first From: the rest goes on top.
TRetainedPath TRetainedCanvas::DrawOn(const std::shared_ptr<const TItemList> &Items, std::uint32_t From, TRetainedPath Path) {
  const std::uint32_t Count = Items->Count();
  if (From >= Count)
    return Path;
  const TStrokeBrush Pen = From > 0 ? fItems[From - 1].Pen : TStrokeBrush{};
  // Measured here only as far as this thread may draw, as for a new frame.
  std::vector<TShownItem> Table;
  if (!MeasureItems(*Items, From, Count, Pen, fFrame, Table, fAsyncCost)) {
    StartJob(Items, From, Pen, fImage, {}, {});
    return TRetainedPath::rpPending;
  }
  DrawNow(*Items, From, Pen, std::move(Table), false, fPatches.Budget());
  return Path;
}

// The segments, weighed by their pens, of the items in [From, To) that colour part of Area.
std::size_t TRetainedCanvas::CostBetween(std::uint32_t From, std::uint32_t To, const QRect &Area) const {
  std::size_t Cost = 0;
  for (std::uint32_t Index = From; Index < To; ++Index)
    if (fItems[Index].Area.intersects(Area))
      Cost += fItems[Index].Cost;
  return Cost;
}

// Draws Items' [From, From + Table.size()) onto the picture, the checkpoints of the newest runs
// that fit Budget saved first.
void TRetainedCanvas::DrawNow(const TItemList &Items, std::uint32_t From, const TStrokeBrush &Pen,
                              std::vector<TShownItem> Table, bool ClearFirst, std::size_t Budget) {
  std::size_t Kept = 0;
  std::vector<TItemRun> Runs = PlanRuns(Table, From, fFrame.Format, Budget, Kept);
  TBandDraw{fImage.bits(), &fImage, fFrame, ClearFirst, &Items, From, Table, Pen, Runs}(fImage.rect());
  PushRuns(Runs, Kept);
  fLastDrawn += Table.size();
  fItems.insert(fItems.end(), Table.begin(), Table.end());
}

void TRetainedCanvas::PushRuns(std::vector<TItemRun> &Runs, std::size_t Kept) {
  if (Kept < Runs.size())
    DiscardPatches(); // the oldest runs keep no patch: the chain below them is broken
  for (std::size_t Run = Runs.size() - Kept; Run < Runs.size(); ++Run)
    fPatches.Push(Runs[Run].Start, Runs[Run].End, Runs[Run].Region, std::move(Runs[Run].Saved));
}

// While the picture is drawn anew on the workers, new items go over the one standing in, so
// nothing that comes meanwhile waits for the whole drawing.
void TRetainedCanvas::DrawOverStandIn(const std::shared_ptr<const TItemList> &Items) {
  // Only a job that draws everything anew: the others' pictures are the one shown, which
  // drawing over would copy on this thread.
  if (fValid || fImage.isNull())
    return;
  // What was dropped stays on the stand-in until the job is done; what is new goes over it,
  // with no checkpoint: the job's picture replaces it.
  const auto Shown = std::min(fShown ? Items->Common(*fShown) : 0, static_cast<std::uint32_t>(fItems.size()));
  fItems.resize(Shown);
  fShown = Items;
  std::vector<TShownItem> Table;
  const TStrokeBrush Pen = Shown > 0 ? fItems[Shown - 1].Pen : TStrokeBrush{};
  if (!MeasureItems(*Items, Shown, Items->Count(), Pen, fFrame, Table, fAsyncCost) || Table.empty())
    return;
  ScaleStandIn();
  DrawNow(*Items, Shown, Pen, std::move(Table), false, 0);
}

void TRetainedCanvas::ScaleStandIn() {
  if (!fUnscaled)
    return;
  // Nearest pixel, as Show draws it.
  QImage Scaled =
      fImage.scaled(fFrame.DeviceSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(fFrame.Format);
  Discard(std::exchange(fImage, QImage()));
  fImage = std::move(Scaled);
  fImage.setDevicePixelRatio(fFrame.Dpr);
  fUnscaled = false;
}

// ---- Jobs on the workers ------------------------------------------------------------------

void TRetainedCanvas::StartJob(const std::shared_ptr<const TItemList> &Items, std::uint32_t From, const TStrokeBrush &Pen,
                               QImage Base, const QRect &Clip, std::vector<TShownItem> Table) {
  // Base is shared, not copied: the job detaches its own on a worker.
  TItemJobInput Input{Items, From, Items->Count(), Pen, fFrame, std::move(Base), Clip, std::move(Table), fPatches.Budget()};
  if (!Clip.isEmpty())
    Input.To = static_cast<std::uint32_t>(Input.Table.size());
  fJob = TItemJob::Start(Workers(), std::move(Input), [Ready = fReady] { (*Ready)(); });
}

void TRetainedCanvas::TakeJob() {
  TItemJobResult Result = *fJob->Take();
  const TItemJobInput &Input = fJob->Input();
  if (!Result.Piece.isNull()) {
    // The clip's pixels go into the picture the job began on, in place once the one shown
    // meanwhile lets go of it.
    if (fImage.constBits() == Result.Image.constBits())
      fImage = QImage();
    CopyRect(Result.Piece, Result.Clip, Result.Image, Result.Clip.topLeft());
    Discard(std::move(Result.Piece));
  }
  if (QImage Old = std::exchange(fImage, std::move(Result.Image)); !Old.isNull())
    Discard(std::move(Old));
  fFrame = Input.Frame;
  fUnscaled = false;
  fValid = true;
  if (Input.From == 0)
    DiscardPatches();
  if (Input.From == 0) {
    fItems = std::move(Result.Table);
  } else {
    fItems.resize(Input.From);
    fItems.insert(fItems.end(), Result.Table.begin(), Result.Table.end());
  }
  fShown = Input.Items;
  PushRuns(Result.Runs, Result.Kept);
  fJob.reset();
}

void TRetainedCanvas::CancelJob() {
  if (!fJob)
    return;
  fJob->Cancel();
  fJob.reset();
  fValid = false; // the picture is a stand-in the cancelled job will not replace
}
