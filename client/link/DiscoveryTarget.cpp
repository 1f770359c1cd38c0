// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiscoveryTarget.h"

#include <QHostAddress>
#include <QHostInfo>

#include <charconv>

namespace {

// Splits typed text into host and port, then turns the host into an IPv4 address: a literal is
// parsed directly, a name goes through a blocking lookup whose first IPv4 result wins. An IPv6
// literal fails without a lookup.
std::optional<std::string> ResolveIPv4(const std::string &Host) {
  QHostAddress Address;
  if (Address.setAddress(QString::fromStdString(Host)))
    return Address.protocol() == QAbstractSocket::IPv4Protocol ? std::optional(Address.toString().toStdString())
                                                              : std::nullopt;
  for (const auto &Found : QHostInfo::fromName(QString::fromStdString(Host)).addresses())
    if (Found.protocol() == QAbstractSocket::IPv4Protocol)
      return Found.toString().toStdString();
  return std::nullopt;
}

} // namespace

TResolvedTarget ResolveDiscoveryTarget(const std::string &Text, std::uint16_t DefaultPort) {
  std::string Host = Text;
  std::uint16_t Port = DefaultPort;
  // A colon in first place does not separate: ":80" stays whole as the host.
  if (const auto Colon = Text.rfind(':'); Colon != std::string::npos && Colon > 0) {
    Host = Text.substr(0, Colon);
    const char *First = Text.data() + Colon + 1;
    const char *Last = Text.data() + Text.size();
    unsigned Parsed = 0;
    const auto [End, Error] = std::from_chars(First, Last, Parsed);
    // The End check refuses "80x", the error check an empty port, and the range check 70000, which
    // still fits in unsigned.
    if (Error != std::errc() || End != Last || Parsed == 0 || Parsed > 65535)
      return {std::nullopt, TTargetProblem::tpBadPort, Text + ": the port must be a number from 1 to 65535"};
    Port = static_cast<std::uint16_t>(Parsed);
  }
  const auto Address = ResolveIPv4(Host);
  if (!Address)
    return {std::nullopt, TTargetProblem::tpUnresolved, "cannot resolve " + Host + " to an IPv4 address"};
  return {TDiscoveryTarget{*Address, Port}, TTargetProblem::tpNone, {}};
}
