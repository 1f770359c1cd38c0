// SPDX-License-Identifier: GPL-3.0-or-later
// The bar's text about the link, and the host's reachable addresses.
#include "LinkStatus.h"

#include <QNetworkInterface>
#include <QStringList>

namespace {

QString LinkStateText(const TLinkFacts &Facts) {
  const QString Name = QString::fromStdString(Facts.Name);
  // The ports count only as a pair: when they are not both bound, both numbers are named, and
  // addresses and devices are left out.
  if (!Facts.Listening)
    return QStringLiteral("%1 cannot receive drawings: network ports %2 and %3 are in use "
                          "(is another Tolvane Desktop running?)")
        .arg(Name)
        .arg(Facts.DiscoveryPort)
        .arg(Facts.TcpPort);
  QStringList Addresses;
  for (const auto &Address : Facts.Addresses)
    Addresses << QString::fromStdString(Address);
  // Several addresses are joined by commas; with none, "no network" takes their place and the
  // device part still follows.
  const QString Where = Addresses.isEmpty() ? QStringLiteral("no network") : Addresses.join(QStringLiteral(", "));
  QString State;
  if (Facts.Devices == 0)
    State = QStringLiteral("waiting for a device");
  else if (Facts.Devices == 1)
    State = QStringLiteral("1 device connected");
  else
    State = QStringLiteral("%1 devices connected").arg(Facts.Devices);
  return QStringLiteral("%1 \u00b7 %2 \u00b7 %3").arg(Name, Where, State);
}

} // namespace

QString LinkStatusText(const TLinkFacts &Facts) {
  const QString State = LinkStateText(Facts);
  // The store's problem is added to either state, so it also shows when the ports are taken.
  if (Facts.StoreProblem.empty())
    return State;
  return QStringLiteral("%1 \u00b7 %2").arg(State, QString::fromStdString(Facts.StoreProblem));
}

std::vector<std::string> ReachableAddresses(const std::string &ListenAddress) {
  if (!ListenAddress.empty() && ListenAddress != "0.0.0.0")
    return {ListenAddress};
  std::vector<std::string> Addresses;
  for (const QNetworkInterface &Interface : QNetworkInterface::allInterfaces()) {
    const auto Flags = Interface.flags();
    if (!Flags.testFlag(QNetworkInterface::IsUp) || !Flags.testFlag(QNetworkInterface::IsRunning) ||
        Flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    // One interface can hold several addresses, and each IPv4 one is listed. If no interface has
    // any, the result is empty, which LinkStateText words as no network.
    for (const QNetworkAddressEntry &Entry : Interface.addressEntries())
      if (Entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
        Addresses.push_back(Entry.ip().toString().toStdString());
  }
  return Addresses;
}
