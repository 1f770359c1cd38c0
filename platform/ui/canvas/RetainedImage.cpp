// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetainedImage.h"

#include "CommandBounds.h"
#include "CommandReplay.h"
#include "PainterCanvas.h"
#include "RetainedCanvas.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

QSize DeviceSize(const TRetainedFrame &Frame) {
  // The small slack keeps 1100.0000000002 from rounding up to a pixel that is not there.
  const auto Device = [&](int Logical) {
    return static_cast<int>(std::ceil(Logical * Frame.Dpr - 1e-6));
  };
  return {Device(Frame.Width), Device(Frame.Height)};
}

} // namespace

TRetainedUpdate TRetainedImage::Update(const TRetainedFrame &Frame,
                                       std::span<const TCanvasCommand> Commands,
                                       std::size_t Common) {
  using enum TRetainedUpdate::TKind;
  const bool SameGeometry = fValid && Frame.Width == fFrame.Width && Frame.Height == fFrame.Height &&
                            Frame.Dpr == fFrame.Dpr && Frame.Format == fFrame.Format;
  if (!SameGeometry) {
    // A new size: the old picture and its checkpoints are of no use, drop them first.
    fPatches.Clear();
    fImage = QImage();
    fImage = QImage(DeviceSize(Frame), Frame.Format);
    fImage.setDevicePixelRatio(Frame.Dpr);
    fPatches.SetLimits(TRetainedCanvas::cCheckpointFrames * static_cast<std::size_t>(fImage.sizeInBytes()),
                       TRetainedCanvas::cCheckpointCommands);
  }
  bool Full = !SameGeometry || Frame.Background != fFrame.Background;
  fFrame = Frame;
  fValid = true;

  std::size_t From = fShown;
  TStrokeBrush Pen = fShownPen;
  TRetainedUpdate::TKind Kind = From < Commands.size() ? ukSuffix : ukUnchanged;
  // Walk the checkpoints back to where the two lists agree.
  while (!Full && From > Common) {
    if (!fPatches.CanRestore(From)) {
      Full = true;
      break;
    }
    From = fPatches.RestoreTop(fImage, Pen);
    Kind = ukRestore;
  }
  if (Full) {
    fPatches.Clear();
    From = 0;
    Pen = {};
    Kind = ukFull;
  }
  fShown = Commands.size();
  if (Full || From < Commands.size())
    Draw(Commands, From, Pen, Full);
  else
    fShownPen = Pen;
  return {Kind, Commands.size() - From};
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

  // Bounds of every run first: only the newest runs whose checkpoints fit the budget save
  // one, so a first paint of a million segments does not copy pixels it throws away.
  constexpr std::size_t cRun = TRetainedCanvas::cCheckpointCommands;
  TCommandBounds Bounds(Canvas.Stroke(), fFrame.Dpr, fImage.rect());
  std::vector<QRect> Regions;
  for (std::size_t Start = From; Start < Commands.size(); Start += cRun)
    Regions.push_back(Bounds.Of(Commands.subspan(Start, std::min(cRun, Commands.size() - Start))));
  const auto BytesPerPixel = static_cast<std::size_t>(fImage.depth() / 8);
  std::size_t Kept = Regions.size();
  for (std::size_t Bytes = 0; Kept > 0; --Kept) {
    const QRect &Region = Regions[Kept - 1];
    Bytes += static_cast<std::size_t>(Region.width()) * static_cast<std::size_t>(Region.height()) * BytesPerPixel;
    if (Bytes > fPatches.Budget())
      break;
  }
  if (Kept > 0)
    fPatches.Clear(); // the runs before Kept save none, which breaks the chain below

  for (std::size_t Run = 0; Run < Regions.size(); ++Run) {
    const std::size_t Start = From + Run * cRun;
    const auto Piece = Commands.subspan(Start, std::min(cRun, Commands.size() - Start));
    if (Run >= Kept)
      fPatches.Save(fImage, Start, Start + Piece.size(), Regions[Run], Canvas.Stroke());
    ReplayCommands(Piece, Canvas);
  }
  fShownPen = Canvas.Stroke();
  Canvas.EndPaint();
}
