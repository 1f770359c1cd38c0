// SPDX-License-Identifier: GPL-3.0-or-later
#include "SurfaceAnnouncer.h"

#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QString>

namespace {

// Keeps the latest surface size as text and sends it to the remote profiles of one group.
// Changed() stores the text and starts the settle timer, whose timeout runs TellAll(). Tell()
// reads the same text for a single client without waiting for the timer, and sends nothing while
// no size is stored.
constexpr int cSettleMs = 150;

} // namespace

std::string DesktopSurfaceText(QSize Size, double DevicePixelRatio) {
  return QStringLiteral("%1 %2 %3").arg(Size.width()).arg(Size.height()).arg(DevicePixelRatio).toStdString();
}

TSurfaceAnnouncer::TSurfaceAnnouncer(TTetheringManager &Manager, TTetheringAppProfile &Profile, std::string Group)
    : fManager(Manager), fProfile(Profile), fGroup(std::move(Group)) {
  fSettle.setSingleShot(true);
  fSettle.setInterval(cSettleMs);
  QObject::connect(&fSettle, &QTimer::timeout, &fSettle, [this] { TellAll(); });
}

TSurfaceAnnouncer::~TSurfaceAnnouncer() { Stop(); }

void TSurfaceAnnouncer::Stop() { fSettle.stop(); }

std::string TSurfaceAnnouncer::Current() const {
  const std::lock_guard Lock(fMutex);
  return fText;
}

void TSurfaceAnnouncer::Changed(QSize Size, double DevicePixelRatio) {
  const std::string Text = DesktopSurfaceText(Size, DevicePixelRatio);
  {
    const std::lock_guard Lock(fMutex);
    if (Text == fText)
      return;
    fText = Text;
  }
  // Starting a running timer begins its wait again: changes at 0, 100 and 200 ms lead to one round
  // of sends, at about 350 ms.
  fSettle.start();
}

void TSurfaceAnnouncer::Tell(const TTetheringProfileInfo &Client) {
  // Works on a copy, so fMutex is not held during the send.
  const std::string Text = Current();
  if (!Text.empty())
    (void)fProfile.PostString(Client, cDesktopSurfaceHint, Text);
}

void TSurfaceAnnouncer::TellAll() {
  for (const auto &Client : fManager.RemoteProfiles())
    if (Client.ProfileGroup == fGroup)
      Tell(Client);
}
