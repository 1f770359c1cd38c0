// SPDX-License-Identifier: GPL-3.0-or-later
// TLinkBar: the bar's label. It says where the desktop can be reached and how many devices
// are on its board, or for a while a short message (a save, an open, a restore).
#pragma once

#include "LinkStatus.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>

class QLabel;
class TDeviceStore;
class TTetheringManager;
class TWebServer;

/// Where the desktop listens, as the tethering manager was asked to.
struct TLinkPlace {
  std::string ListenAddress;      ///< for the addresses the bar shows
  std::uint16_t DiscoveryPort = 0; ///< the ports asked for, named when they are taken
  std::uint16_t TcpPort = 0;
};

class TLinkBar final : public QObject {
  Q_OBJECT

public:
  TLinkBar(QLabel &Label, const TTetheringManager &Manager, const TDeviceStore &Store, TLinkPlace Place,
           QObject *Parent = nullptr);

  /// The drawing page's server, whose joined pages count as devices; null: none.
  void SetPage(const TWebServer *Page) { fPage = Page; }
  /// The link's state as it is now.
  [[nodiscard]] TLinkFacts Facts() const;
  /// Shows the link's state, unless a message stands in for it.
  void Update();
  /// Shows Text in place of the link's state for For, whatever the link does meanwhile: a
  /// client connecting a moment after the start must not wipe out why a board was not opened.
  void Say(const QString &Text, std::chrono::milliseconds For);

private:
  QLabel &fLabel;
  const TTetheringManager &fManager;
  const TDeviceStore &fStore;
  const TLinkPlace fPlace;
  const TWebServer *fPage = nullptr;
  QString fMessage; // shown instead of the link's state while not empty
  QTimer fMessageEnd;
};
