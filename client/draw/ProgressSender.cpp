// SPDX-License-Identifier: GPL-3.0-or-later
// The frame timer and the messages of a stroke in progress.
#include "ProgressSender.h"

#include "link/DesktopLink.h"
#include "scene/uScene.h"

#include <algorithm>
#include <cmath>

namespace {

// One message stays small and quick to acknowledge however fast the pen moved.
constexpr std::uint32_t cMaxPointsPerMessage = 4096;

} // namespace

TProgressSender::TProgressSender(TScene &Scene, TDesktopLink &Link, QObject *Parent)
    : QObject(Parent), fScene(Scene), fLink(Link) {
  fFrame.setTimerType(Qt::PreciseTimer);
  connect(&fFrame, &QTimer::timeout, this, &TProgressSender::Flush);
}

void TProgressSender::Begin(TAlphaColor Color, std::uint32_t Width, double FrameRate) {
  fMessage.Stroke = fMessage.Stroke == UINT32_MAX ? 1 : fMessage.Stroke + 1;
  fMessage.Color = Color;
  fMessage.Width = Width;
  fMessage.Cancel = false;
  fSent = 0;
  fActive = true;
  fWasConnected = fLink.Connected();
  const double Rate = std::isfinite(FrameRate) && FrameRate >= 10 ? FrameRate : 60.0;
  fFrame.start(static_cast<int>(std::lround(1000.0 / Rate)));
}

void TProgressSender::End() {
  fActive = false;
  fFrame.stop();
}

void TProgressSender::Cancel() {
  const bool Shown = fActive && fSent > 0;
  End();
  if (!Shown || !fLink.Connected())
    return;
  TInkProgress Withdraw = fMessage;
  Withdraw.Cancel = true;
  Withdraw.First = 0;
  Withdraw.Points.clear();
  (void)fLink.SendProgress(Withdraw);
}

void TProgressSender::Flush() {
  if (!fActive || !fScene.Constructing())
    return;
  const bool Connected = fLink.Connected();
  if (Connected && !fWasConnected)
    fSent = 0;
  fWasConnected = Connected;
  if (!Connected)
    return;
  const TSceneAction &Stroke = fScene.ActionInProgress();
  while (fSent < Stroke.PointCount) {
    const std::uint32_t End = std::min(Stroke.PointCount, fSent + cMaxPointsPerMessage);
    fMessage.First = fSent;
    fMessage.Points.assign(Stroke.Points.begin() + fSent, Stroke.Points.begin() + End);
    if (Stroke.Widths.size() == Stroke.PointCount)
      fMessage.Widths.assign(Stroke.Widths.begin() + fSent, Stroke.Widths.begin() + End);
    else
      fMessage.Widths.clear();
    const TSendResult Result = fLink.SendProgress(fMessage);
    if (Result.Outcome != TSendOutcome::soAnswered)
      return; // gone or silent: the link's own handling reconnects, then all goes again
    fSent = End;
    if (Result.Status != TResourceStatus::rsApplied) {
      fFrame.stop(); // an old desktop, or its cap: nothing more of this stroke is shown
      return;
    }
  }
}
