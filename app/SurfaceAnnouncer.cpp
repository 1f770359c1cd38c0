// SPDX-License-Identifier: GPL-3.0-or-later
#include "SurfaceAnnouncer.h"

#include "tether/JobQueue.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QString>
#include <QTimer>

namespace {

constexpr int cSettleMs = 150;

} // namespace

std::string DesktopSurfaceText(QSize Size, double DevicePixelRatio) {
  return QStringLiteral("%1 %2 %3").arg(Size.width()).arg(Size.height()).arg(DevicePixelRatio).toStdString();
}

TSurfaceAnnouncer::TSurfaceAnnouncer(TTetheringManager &Manager, TTetheringAppProfile &Profile, std::string Group)
    : fManager(Manager), fProfile(Profile), fGroup(std::move(Group)), fJobs(std::make_unique<TJobQueue>()),
      fSettle(std::make_unique<QTimer>()) {
  fSettle->setSingleShot(true);
  fSettle->setInterval(cSettleMs);
  QObject::connect(fSettle.get(), &QTimer::timeout, fSettle.get(), [this] {
    fJobs->Push([this] { TellAll(); });
  });
  fThread.setObjectName(QStringLiteral("surface announcer"));
  fJobs->moveToThread(&fThread);
  fThread.start();
}

TSurfaceAnnouncer::~TSurfaceAnnouncer() { Stop(); }

void TSurfaceAnnouncer::Stop() {
  fSettle->stop();
  fThread.quit();
  fThread.wait();
}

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
  fSettle->start();
}

void TSurfaceAnnouncer::Tell(const TTetheringProfileInfo &Client) {
  const std::string Text = Current();
  if (!Text.empty())
    (void)fProfile.SendString(Client, cDesktopSurfaceHint, Text);
}

void TSurfaceAnnouncer::TellAll() {
  for (const auto &Client : fManager.RemoteProfiles())
    if (Client.ProfileGroup == fGroup)
      Tell(Client);
}
