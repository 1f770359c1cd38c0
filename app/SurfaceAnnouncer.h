// SPDX-License-Identifier: GPL-3.0-or-later
// Tells drawing clients the size of the desktop's drawing surface ("DesktopSurface"), so they
// draw in its aspect: each client when it connects, and all of them when the size changes.
#pragma once

#include <QSize>
#include <QTimer>

#include <mutex>
#include <string>

class TTetheringAppProfile;
class TTetheringManager;
struct TTetheringProfileInfo;

/// The value of a "DesktopSurface" string resource: "WIDTH HEIGHT RATIO", the surface's size in
/// device-independent pixels and its device pixel ratio, e.g. "1280 720 1.5".
[[nodiscard]] std::string DesktopSurfaceText(QSize Size, double DevicePixelRatio);

class TSurfaceAnnouncer {
public:
  /// Profile (of Manager) sends; both must outlive the announcer, or Stop must come first.
  TSurfaceAnnouncer(TTetheringManager &Manager, TTetheringAppProfile &Profile, std::string Group);
  ~TSurfaceAnnouncer();
  TSurfaceAnnouncer(const TSurfaceAnnouncer &) = delete;
  TSurfaceAnnouncer &operator=(const TSurfaceAnnouncer &) = delete;

  /// Main thread: the surface is now this size. The clients hear it once the size has held
  /// for a moment (a drag of the window's edge is one change, not hundreds).
  void Changed(QSize Size, double DevicePixelRatio);
  /// Any thread, the communication thread included: tells one client that just connected.
  /// Sends are queued on the link, never waited for.
  void Tell(const TTetheringProfileInfo &Client);
  /// Tells nobody any more.
  void Stop();

  [[nodiscard]] std::string Current() const;

private:
  void TellAll();

  TTetheringManager &fManager;
  TTetheringAppProfile &fProfile;
  const std::string fGroup;
  mutable std::mutex fMutex;
  std::string fText; // guarded by fMutex: read on the communication thread
  QTimer fSettle;
};
