// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetainedCanvas.h"

#include "CommandBounds.h"
#include "PainterCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>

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

// Whether copying Image onto the surface gives every pixel a direct paint could change:
// the painter is untransformed, and every pixel it may write lies in the image and in the
// area the paint cleared first.
bool CacheCoversSurface(QPainter &Painter, QSize Shown, double Dpr, const TRectF &Cleared) {
  if (!Painter.worldTransform().isIdentity())
    return false;
  const QTransform Device = Painter.deviceTransform();
  if (Device.type() > QTransform::TxScale || Device.m11() != Dpr || Device.m22() != Dpr)
    return false;

  // The pixels the painter can write, in device coordinates.
  QRect Writable;
  bool Bounded = false;
  if (const QImage *Target = TargetImage(Painter)) {
    Writable = Target->rect();
    Bounded = true;
  }
  const QRegion System = Painter.paintEngine()->systemClip();
  if (!System.isEmpty()) {
    Writable = Bounded ? Writable.intersected(System.boundingRect()) : System.boundingRect();
    Bounded = true;
  }
  if (Painter.hasClipping()) {
    const QRect User = Device.mapRect(Painter.clipBoundingRect()).toAlignedRect();
    Writable = Bounded ? Writable.intersected(User) : User;
    Bounded = true;
  }
  if (!Bounded)
    return false;
  if (Writable.isEmpty())
    return true;
  const QRectF Covered(Device.map(QPointF(0, 0)), QSizeF(Shown));
  const QRectF Pixels(Writable);
  // A clear fills the pixels whose centres it covers, so containing their edges is enough.
  return Covered.contains(Pixels) && Device.mapRect(Normalized(Cleared)).contains(Pixels);
}

} // namespace

TRetainedCanvas::TRetainedCanvas() = default;

TRetainedCanvas::~TRetainedCanvas() = default;

void TRetainedCanvas::BeginPaint(QPainter &Painter, int Width, int Height) {
  if (fPainting) {
    // The last paint never ended (it threw): its record is half written.
    fCache.Drop();
    ForgetRecording();
    fParts.reset();
  }
  fPainter = &Painter;
  fWidth = Width;
  fHeight = Height;
  ResetBrushes();
  // A draw on the workers that read the record has let go of it (seen under its lock).
  if (!fCache.CommandsInUse())
    fRecord.Reclaim();
  fPainting = true;
  fFirstCommand = true;
  fHasBase = false;
  fRecording = false;
  fPenRecorded = false;
  fRecorded = false;
  fResumedAt = 0;
  fRemoval.reset();
  fHeld = 0;
  fStopped = false;
  fMayStop.reset();
}

void TRetainedCanvas::ForgetRecording() {
  fSource.reset();
  fMarks.clear();
}

std::optional<std::uint64_t> TRetainedCanvas::RecordedRevision(const std::shared_ptr<const void> &Source) const {
  // Only before the paint recorded anything, at the size of the recorded replay (every
  // coordinate depends on it), from the same source.
  const bool SameSource = !fSource.expired() && !fSource.owner_before(Source) && !Source.owner_before(fSource);
  if (!fPainting || fRecording || fMarks.empty() || !SameSource || fWidth != fSourceWidth ||
      fHeight != fSourceHeight)
    return std::nullopt;
  return fSourceRevision;
}

std::uint32_t TRetainedCanvas::Resume(std::uint32_t Unchanged) {
  if (fMarks.empty() || fRecording)
    return 0;
  // The last mark at or before the first changed item; a replay stopped early has none past
  // where it stopped.
  auto Mark = std::upper_bound(fMarks.begin(), fMarks.end(), Unchanged,
                               [](std::uint32_t Item, const TMark &M) { return Item < M.Item; });
  if (Mark == fMarks.begin())
    return 0;
  --Mark;
  if (fRemoval && fRemoval->Items.First == Unchanged) {
    const auto Past = std::lower_bound(Mark + 1, fMarks.end(), Unchanged + fRemoval->Items.Count,
                                       [](const TMark &M, std::uint32_t Item) { return M.Item < Item; });
    fRemoval->Marks.assign(Past, fMarks.end());
  } else {
    fRemoval.reset();
  }
  fRecord.Rewind(Mark->Offset);
  fPenRecorded = Mark->PenRecorded;
  fRecordedPen = Mark->RecordedPen;
  Stroke() = Mark->Stroke;
  Fill() = Mark->Fill;
  fResumedAt = Mark->Offset;
  fMarks.erase(Mark + 1, fMarks.end());
  fRecording = true;
  return Mark->Item;
}

void TRetainedCanvas::Removed(const TRemovedItems &Items) {
  if (fPainting && !fRecording)
    fRemoval = TRemoval{Items, {}};
}

// The replay of the items after a removed run repeats what the last one recorded for them
// as soon as it stands at one of them as the last replay stood there: at the command the
// record compares next, with the same pen and fill and pen recorded. The items replay alike
// from there, so the commands up to the last mark within the items kept since are taken
// as repeated, moved down over the run at once, and the source goes on from that mark.
std::uint32_t TRetainedCanvas::Held(std::uint32_t Index) {
  if (!fRemoval || fCut || Index < fRemoval->Items.First || Index >= fRemoval->Items.Kept)
    return Index;
  const TRemovedItems &Items = fRemoval->Items;
  const std::vector<TMark> &Old = fRemoval->Marks;
  const auto At = std::lower_bound(Old.begin(), Old.end(), Index + Items.Count,
                                   [](const TMark &M, std::uint32_t Item) { return M.Item < Item; });
  if (At == Old.end() || At->Item != Index + Items.Count || fRecord.Compared() != At->Offset ||
      fPenRecorded != At->PenRecorded || !(fRecordedPen == At->RecordedPen) || !(Stroke() == At->Stroke) ||
      !(Fill() == At->Fill))
    return Index;
  const auto Last = std::upper_bound(At, Old.end(), Items.Kept + Items.Count,
                                     [](std::uint32_t Item, const TMark &M) { return Item < M.Item; }) - 1;
  const std::size_t Count = Last->Offset - At->Offset;
  if (Last == At || Count > fRecord.Ahead())
    return Index;
  const std::size_t Down = At->Offset - fRecord.Position();
  fRecord.Pass(Count);
  fHeld += Count;
  for (auto Mark = At + 1; Mark <= Last; ++Mark)
    fMarks.push_back({Mark->Item - Items.Count, Mark->Offset - Down, Mark->PenRecorded, Mark->RecordedPen, Mark->Stroke,
                      Mark->Fill});
  fPenRecorded = Last->PenRecorded;
  fRecordedPen = Last->RecordedPen;
  Stroke() = Last->Stroke;
  Fill() = Last->Fill;
  const std::uint32_t Next = Last->Item - Items.Count;
  fRemoval.reset();
  return Next;
}

// A replay from the start.
void TRetainedCanvas::Record() {
  fRecord.Rewind(0);
  fMarks.clear();
  fRecording = true;
}

void TRetainedCanvas::Add(const TCanvasCommand &Command) {
  if (!fRecording)
    Record();
  if (fRecord.Repeats(Command))
    return;
  if (fRecord.Skipping())
    DropSkipped();
  else if (!fCut && fRecordedAt == QSize(fWidth, fHeight) && Skip(Command))
    return;
  CutRecord(fRecord.Position());
  fRecord.Append(Command);
  fRecordedAt = QSize(fWidth, fHeight);
}

// Then: commands that follow Commands, with the pen they leave.
QRect TRetainedCanvas::Bounds(const TStrokeBrush &Pen, std::span<const TCanvasCommand> Commands,
                              std::span<const TCanvasCommand> Then) const {
  const double Dpr = fPainter->device()->devicePixelRatio();
  const QRect Image(QPoint(0, 0), TRetainedImage::DeviceSize({fWidth, fHeight, Dpr}));
  // A record made at another size is drawn anew whole anyway: its bounds are not worked out.
  if (fRecordedAt != QSize(fWidth, fHeight))
    return Image;
  TCommandBounds Of(Pen, Dpr, Image);
  const QRect First = Of.Of(Commands);
  return First | Of.Of(Then);
}

// One device's undo of a stroke among later ones takes its commands out of the middle of the
// list. Passed over, they leave the commands after them in the record, and the picture
// changes only where they could have drawn, and where the lines after them until the next pen
// command could, when the pen those lines take is no longer the same.
bool TRetainedCanvas::Skip(const TCanvasCommand &Command) {
  const std::size_t At = fRecord.Position();
  const auto Removed = fRecord.Skip(Command);
  if (Removed.empty())
    return false;
  const TStrokeBrush Before = PenBefore(fRecord.Commands(), At);
  const auto IsPen = [](const TCanvasCommand &Next) { return Next.Kind == TCanvasCommandKind::ckPen; };
  const auto LastPen = std::find_if(Removed.rbegin(), Removed.rend(), IsPen);
  fSkippedPen = LastPen == Removed.rend() ? Before : LastPen->PenBrush();
  QRect Changed = Bounds(Before, Removed);
  if (!(fSkippedPen == Before)) {
    const auto After = fRecord.AfterSkipped();
    const auto Lines = After.first(static_cast<std::size_t>(std::find_if(After.begin(), After.end(), IsPen) - After.begin()));
    Changed |= Bounds(Before, Lines) | Bounds(fSkippedPen, Lines);
  }
  fDropped |= Changed;
  fAgreed = std::min(fAgreed, At);
  fSkipped = true;
  return fRecord.Repeats(Command);
}

// The replay differs again past a skipped run, or ends before the last replay did: every
// command after the run counts as cut, as if no run had been skipped. Those moved down stood
// further on in the list the picture shows, so they are cut too.
void TRetainedCanvas::DropSkipped() {
  fDropped |= Bounds(fSkippedPen, fRecord.MovedDown(), fRecord.AfterSkipped());
  fRecord.Truncate(fRecord.Size());
  fCut = true;
}

void TRetainedCanvas::CutRecord(std::size_t Count) {
  if (Count < fRecord.Size()) {
    // Where the cut commands may have drawn is what an undo past the checkpoints redraws.
    if (Count > 0) {
      const auto Commands = fRecord.Commands();
      fDropped |= Bounds(PenBefore(Commands, Count), Commands.subspan(Count));
    }
    fAgreed = std::min(fAgreed, Count);
    fCut = true;
  }
  fRecord.Truncate(Count);
}

bool TRetainedCanvas::BeginItem(std::uint32_t Index) {
  const bool Fresh = !fRecording;
  const std::size_t Before = fRecord.Size();
  if (Fresh)
    Record();
  // Each part gets a budget further than the last, even from a source that cannot resume.
  const bool Continues = fParts && fParts->Size == QSize(fWidth, fHeight);
  const std::size_t From = Continues ? std::max(fResumedAt, fParts->Recorded) : fResumedAt;
  // A long replay recorded anew (a new size) starts its parts with none: that paint then
  // costs the window's thread only the old picture shown.
  const bool Long = Fresh && !Continues && (fWidth != fSourceWidth || fHeight != fSourceHeight) && Before > fRecordCommands;
  const std::size_t Size = fRecord.Position();
  const bool Enough = Size - fHeld >= From + (Long ? 0 : fRecordCommands) && MayStop();
  if (fMarks.empty() || (Index > fMarks.back().Item && (Enough || Size >= fMarks.back().Offset + cMarkCommands)))
    fMarks.push_back({Index, Size, fPenRecorded, fRecordedPen, Stroke(), Fill()});
  if (Enough)
    fStopped = true; // the next paint resumes at the mark just made
  return !Enough;
}

// Only a paint whose picture comes from the cache can show a stand-in for what it has not
// recorded yet.
bool TRetainedCanvas::MayStop() {
  if (!fMayStop) {
    const double Dpr = fPainter->device()->devicePixelRatio();
    fMayStop = fHasBase && CacheCoversSurface(*fPainter, TRetainedImage::DeviceSize({fWidth, fHeight, Dpr}), Dpr,
                                              fBaseRect);
  }
  return *fMayStop;
}

void TRetainedCanvas::Recorded(const std::shared_ptr<const void> &Source, std::uint64_t Revision) {
  fSource = Source;
  fSourceRevision = Revision;
  fSourceWidth = fWidth;
  fSourceHeight = fHeight;
  fRecorded = fRecording;
}

void TRetainedCanvas::ClearRect(const TRectF &ARect, TAlphaColor AColor) {
  if (fFirstCommand) {
    // The clear a paint starts with decides nothing but which pixels are shown; the cache
    // holds the picture as if it had cleared everything.
    fFirstCommand = false;
    fHasBase = true;
    fBaseRect = ARect;
    fBaseColor = AColor;
    return;
  }
  Add(TCanvasCommand::Clear(ARect, AColor));
}

void TRetainedCanvas::DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
  fFirstCommand = false;
  if (!fPenRecorded || !(Stroke() == fRecordedPen)) {
    fRecordedPen = Stroke();
    fPenRecorded = true;
    Add(TCanvasCommand::Pen(fRecordedPen));
  }
  Add(TCanvasCommand::Line(APt1, APt2, AOpacity));
}

void TRetainedCanvas::EndPaint() {
  QPainter &Painter = *fPainter;
  fPainting = false;
  // A paint that was no source's replay leaves nothing to resume from.
  if (!fRecorded)
    ForgetRecording();
  // What the last replay held past this one's end is gone, unless this one only stopped.
  if (fRecording && !fStopped) {
    if (fRecord.Skipping() && !fRecord.AfterSkipped().empty())
      DropSkipped();
    CutRecord(fRecord.Position());
  }
  fLastReplayed = fRecording ? fRecord.Position() - fResumedAt - fHeld : 0;
  fRemoval.reset();
  fLastDrawn = 0;
  fLastShowedCache = false;
  if (fFirstCommand) {
    fPainter = nullptr;
    fLastPath = TRetainedPath::rpNone; // nothing drawn: the cache still shows the last paint
    return;
  }
  if (!fHasBase) {
    // Drawn over whatever the surface showed, which the cache cannot know.
    DrawDirect(Painter);
    fPainter = nullptr;
    fCache.Drop();
    ForgetRecording();
    fParts.reset();
    fLastPath = TRetainedPath::rpNone;
    return;
  }
  fPainter = nullptr;

  const QImage *Target = TargetImage(Painter);
  const TRetainedFrame Frame{fWidth, fHeight, Painter.device()->devicePixelRatio(),
                             Target ? Target->format() : QImage::Format_ARGB32_Premultiplied,
                             fBaseColor};
  if (fStopped) {
    // Part of a long recording; the next paint resumes where it stopped.
    fParts = TParts{QSize(fWidth, fHeight), fRecord.Position()};
    ShowStandIn(Painter, Frame);
    fLastPath = TRetainedPath::rpPending;
    fLastShowedCache = true;
    if (fRecordRequest)
      fRecordRequest();
    else
      fCache.RequestRepaint();
    return;
  }
  fParts.reset();
  const TRetainedUpdate Update =
      fCache.Update(Frame, fRecord.Commands(), fAgreed, fDropped, fSkipped && !fCut, [this] { return fRecord.Lend(); });
  fAgreed = fRecord.Size();
  fDropped = QRect();
  fSkipped = false;
  fCut = false;
  fLastPath = Update.Path;
  fLastDrawn = Update.Drawn;

  if (!Update.Direct && CacheCoversSurface(Painter, fCache.ShownSize(), Frame.Dpr, fBaseRect)) {
    fCache.Show(Painter);
    fLastShowedCache = true;
  } else {
    DrawDirect(Painter);
  }
}

// The cache's picture, or the bare background when there is none yet.
void TRetainedCanvas::ShowStandIn(QPainter &Painter, const TRetainedFrame &Frame) {
  if (fCache.StandIn(Frame)) {
    fCache.Show(Painter);
    return;
  }
  Painter.save();
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.fillRect(Normalized(fBaseRect), QColor::fromRgba(fBaseColor));
  Painter.restore();
}

void TRetainedCanvas::DrawDirect(QPainter &Painter) {
  TPainterCanvas Canvas(Painter, fWidth, fHeight);
  if (fHasBase)
    Canvas.ClearRect(fBaseRect, fBaseColor);
  ReplayCommands(fRecord.Commands(), Canvas);
  Canvas.EndPaint();
  fLastDrawn += fRecord.Size();
}

void TRetainedCanvas::SetRepaintRequest(std::function<void()> Request) { fCache.SetReady(std::move(Request)); }

const QImage &TRetainedCanvas::Picture() const { return fCache.Image(); }

bool TRetainedCanvas::Crisp() const { return !fParts && fCache.Crisp(); }

void TRetainedCanvas::SetAsyncCommands(std::size_t Commands) { fCache.SetAsyncCommands(Commands); }

void TRetainedCanvas::SetWorkers(std::shared_ptr<TDrawWorkers> Workers) { fCache.SetWorkers(std::move(Workers)); }

TRetainedMemory TRetainedCanvas::Memory() const {
  return {fCache.ImageBytes(), fCache.CheckpointBytes(), fRecord.Bytes() + fMarks.capacity() * sizeof(TMark)};
}
