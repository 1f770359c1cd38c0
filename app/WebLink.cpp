// SPDX-License-Identifier: GPL-3.0-or-later
// The link's text and this host's addresses, the default route's interface first.
#include "WebLink.h"

#include "LinkStatus.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>

namespace {

// The interface of the IPv4 default route, from the kernel's routing table.
QString DefaultRouteInterface() {
  QFile Routes(QStringLiteral("/proc/net/route"));
  if (!Routes.open(QIODevice::ReadOnly))
    return {};
  Routes.readLine(); // the header
  while (!Routes.atEnd()) {
    const QList<QByteArray> Fields = Routes.readLine().simplified().split(' ');
    if (Fields.size() > 2 && Fields[1] == "00000000")
      return QString::fromLatin1(Fields[0]);
  }
  return {};
}

} // namespace

QString WebPageLink(const QString &Address, std::uint16_t Port, const QString &Token, bool Secure) {
  return QStringLiteral("%1://%2:%3/#%4").arg(QLatin1String(Secure ? "https" : "http"), Address).arg(Port).arg(Token);
}

QStringList WebPageAddresses() {
  QStringList Addresses;
  for (const auto &Address : ReachableAddresses("0.0.0.0"))
    Addresses << QString::fromStdString(Address);
  const QNetworkInterface Default = QNetworkInterface::interfaceFromName(DefaultRouteInterface());
  for (const QNetworkAddressEntry &Entry : Default.addressEntries()) {
    const QString Text = Entry.ip().toString();
    if (Addresses.removeAll(Text) > 0) {
      Addresses.prepend(Text);
      break;
    }
  }
  return Addresses;
}
