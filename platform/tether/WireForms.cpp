// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between the wire's forms and the layer's types.
#include "tether/WireForms.h"

#include "tether/TetherCore.h"

#include <QHostAddress>

using namespace TetherProtocol;

// Builds the callers' view of a remote manager from its wire identity, and normalises address
// text.
TTetheringManagerInfo ManagerInfoOf(const TWireIdentity &Identity, const QString &Address) {
  TTetheringManagerInfo Info;
  Info.ManagerIdentifier = IdToText(Identity.ManagerId);
  Info.ManagerText = Identity.Text;
  Info.Address = Address.toStdString();
  Info.TcpPort = Identity.TcpPort;
  // Filled from our own constant, not from anything in Identity.
  Info.ProtocolVersion = cVersion;
  for (const auto &Profile : Identity.Profiles)
    Info.Profiles.push_back(ToProfileInfo(Identity.ManagerId, Profile));
  return Info;
}

QString Ipv4Text(const QHostAddress &Address) {
  bool Ok = false;
  const quint32 V4 = Address.toIPv4Address(&Ok);
  return Ok ? QHostAddress(V4).toString() : Address.toString();
}
