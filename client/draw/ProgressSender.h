// SPDX-License-Identifier: GPL-3.0-or-later
// TProgressSender: sends tolvane-draw's stroke in progress to the desktop once a display
// frame, only the points added since the last message, so the desktop shows it as it flows.
#pragma once

#include "ink/InkProgress.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

class TDesktopLink;
class TScene;

/// Reads the scene's action in progress on each tick of a frame timer while a stroke is
/// drawn. The finished stroke goes as actions, as before: End sends nothing more. A cancel
/// withdraws what the desktop was shown. After a reconnect the stroke goes again from its
/// first point (the desktop dropped the ink with the lost connection).
class TProgressSender final : public QObject {
public:
  /// Both must outlive the sender.
  TProgressSender(TScene &Scene, TDesktopLink &Link, QObject *Parent = nullptr);

  /// A stroke begins with this pen. FrameRate: the display's, for the timer's interval.
  void Begin(TAlphaColor Color, std::uint32_t Width, double FrameRate);
  void End();
  void Cancel();
  /// Sends the points added since the last message, if any (what a tick does).
  void Flush();

  [[nodiscard]] std::uint32_t Sent() const { return fSent; }
  [[nodiscard]] bool Active() const { return fActive; }

private:
  TScene &fScene;
  TDesktopLink &fLink;
  QTimer fFrame;
  TInkProgress fMessage; // reused: its points are the ones of one message
  bool fActive = false;
  bool fWasConnected = false;
  std::uint32_t fSent = 0; // points of the stroke the desktop has
};
