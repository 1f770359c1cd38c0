// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkBar.h"

#include "admission/DeviceStore.h"
#include "rtl/Environment.h"
#include "tether/TetheringManager.h"
#include "ui/HandlerErrors.h"
#include "web/WebServer.h"

#include <QLabel>

TLinkBar::TLinkBar(QLabel &Label, const TTetheringManager &Manager, const TDeviceStore &Store, TLinkPlace Place,
                   QObject *Parent)
    : QObject(Parent), fLabel(Label), fManager(Manager), fStore(Store), fPlace(std::move(Place)) {
  fMessageEnd.setSingleShot(true);
  connect(&fMessageEnd, &QTimer::timeout, this, [this] {
    CallReported("frmMain.barMessage", [this] {
      fMessage.clear();
      Update();
    });
  });
}

TLinkFacts TLinkBar::Facts() const {
  TLinkFacts Facts;
  Facts.Name = ComputerName();
  Facts.Addresses = ReachableAddresses(fPlace.ListenAddress);
  const std::uint16_t Discovery = fManager.DiscoveryPort();
  const std::uint16_t Tcp = fManager.TcpPort();
  Facts.Listening = Discovery != 0 && Tcp != 0;
  Facts.DiscoveryPort = Facts.Listening ? Discovery : fPlace.DiscoveryPort;
  Facts.TcpPort = Facts.Listening ? Tcp : fPlace.TcpPort;
  // Strangers waiting for a code are no devices of the board's: only admitted ones count.
  Facts.Devices = fManager.AdmittedManagers().size() + (fPage != nullptr ? fPage->Joined().size() : 0);
  if (const auto Problem = fStore.Problem())
    Facts.StoreProblem = Problem->toStdString();
  return Facts;
}

void TLinkBar::Update() {
  // The label never widens the window (its size policy ignores the text): a long text wraps
  // onto two lines and is whole in the tooltip.
  const QString Text = fMessage.isEmpty() ? LinkStatusText(Facts()) : fMessage;
  fLabel.setText(Text);
  fLabel.setToolTip(Text);
}

void TLinkBar::Say(const QString &Text, std::chrono::milliseconds For) {
  fMessage = Text;
  fMessageEnd.start(For);
  Update();
}
