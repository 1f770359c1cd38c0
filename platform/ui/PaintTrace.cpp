// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaintTrace.h"

#include "Viewport3D.h"
#include "ui/canvas/RetainedCanvas.h"

// Logs finished paints and late timer ticks to a file. The viewport's Paint and PaintSpare signals
// store a start time, which Painted and SparePainted turn into a duration, while the heartbeat
// compares successive ticks to show when the thread's event loop was held up. All times come from
// one steady clock, so lines can be compared. If the file cannot be opened, the lines are dropped.
TPaintTrace::TPaintTrace(TViewport3D &Viewport, const QString &Path) : fViewport(Viewport), fFile(Path) {
  // Unbuffered, so a reader sees each line as it happens.
  if (!fFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    qWarning("paint trace: cannot write %s", qPrintable(Path));
  connect(&fViewport, &TViewport3D::Painted, this, &TPaintTrace::Painted);
  // Slots run in the order they were connected, so the duration covers the drawing slots connected
  // after this one.
  connect(&fViewport, &TViewport3D::Paint, this, [this] { fPaintStart = Now(); }, Qt::DirectConnection);
  connect(&fViewport, &TViewport3D::SparePainted, this, &TPaintTrace::SparePainted);
  connect(&fViewport, &TViewport3D::PaintSpare, this, [this] { fSpareStart = Now(); }, Qt::DirectConnection);
  fHeartbeat.setTimerType(Qt::PreciseTimer);
  connect(&fHeartbeat, &QTimer::timeout, this, &TPaintTrace::Tick);
  fLastTick = Now();
  fHeartbeat.start(cTickMs);
}

double TPaintTrace::Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TPaintTrace::Write(const QByteArray &Line) {
  if (fFile.isOpen())
    fFile.write(Line + '\n');
}

void TPaintTrace::Mark(const char *What) { Write("mark " + QByteArray::number(Now(), 'f', 3) + ' ' + What); }

void TPaintTrace::Tick() {
  const double At = Now();
  // With 5 ms ticks, one 10 ms after the last goes unwritten and one 12 ms after is written.
  if (At - fLastTick > 2 * cTickMs)
    Write("gap " + QByteArray::number(At, 'f', 3) + ' ' + QByteArray::number(At - fLastTick, 'f', 3));
  fLastTick = At;
}

void TPaintTrace::Painted() {
  // A canvas that is not retained is written as crisp.
  const auto *Retained = dynamic_cast<const TRetainedCanvas *>(&fViewport.Canvas());
  WritePaint("paint ", fViewport.size(), Retained == nullptr || Retained->Crisp(), fPaintStart);
}

void TPaintTrace::SparePainted() {
  const TRetainedCanvas *Spare = fViewport.Spare();
  if (Spare != nullptr)
    WritePaint("spare ", {Spare->Width(), Spare->Height()}, Spare->Crisp(), fSpareStart);
}

void TPaintTrace::WritePaint(const QByteArray &What, QSize Size, bool Crisp, double Start) {
  const double At = Now();
  Write(What + QByteArray::number(At, 'f', 3) + ' ' + QByteArray::number(Size.width()) + 'x' +
        QByteArray::number(Size.height()) + (Crisp ? " crisp " : " stand-in ") + QByteArray::number(At - Start, 'f', 3));
}
