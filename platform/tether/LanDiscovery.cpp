// SPDX-License-Identifier: GPL-3.0-or-later
// Discovery: answering probes within the per-source limit and the global reply budget, and
// probing for other managers.
#include "tether/LanDiscovery.h"

#include "tether/Protocol.h"
#include "tether/TetherCore.h"
#include "tether/TetherEvents.h"
#include "tether/WireForms.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace TetherProtocol;

namespace {

/// Discovery sources whose last reply is remembered.
constexpr std::size_t cMaxSourcesTracked = 4096;
/// Probes waiting for the reply budget, how often it is handed out, and how long one waits.
constexpr std::size_t cMaxWaitingProbes = 256;
constexpr std::chrono::milliseconds cAnswerTick{20};
constexpr std::chrono::milliseconds cProbeShelfLife{1000};
/// How fast a source's demand fades: a flood source's probes count for many seconds, an
/// honest client's few are soon forgotten.
constexpr double cDemandHalfLifeMs = 8000;

// Reads every pending datagram, handing the valid ones to Handle; oversized ones are
// discarded unread.
template <typename F> void ReadDatagrams(QUdpSocket &Socket, F &&Handle) {
  while (Socket.hasPendingDatagrams()) {
    const qint64 Size = Socket.pendingDatagramSize();
    if (Size < 0 || static_cast<std::size_t>(Size) > cMaxDatagramSize) {
      Socket.readDatagram(nullptr, 0);
      continue;
    }
    std::array<std::uint8_t, cMaxDatagramSize> Bytes{};
    QHostAddress Sender;
    quint16 SenderPort = 0;
    const qint64 Got = Socket.readDatagram(reinterpret_cast<char *>(Bytes.data()), Size, &Sender, &SenderPort);
    if (Got < 0)
      continue;
    if (auto Datagram = ParseDatagram(std::span(Bytes).first(static_cast<std::size_t>(Got))))
      Handle(*Datagram, Sender, SenderPort);
  }
}

} // namespace

TLanDiscovery::TLanDiscovery(TTetheringManagerCore &Core)
    : fCore(Core), fReplyTokens(static_cast<double>(Core.Settings.MaxRepliesPerSecond)) {}

TLanDiscovery::~TLanDiscovery() = default;

std::uint16_t TLanDiscovery::Listen() {
  const auto &Settings = fCore.Settings;
  fResponder = std::make_unique<QUdpSocket>();
  if (!fResponder->bind(QHostAddress(QString::fromStdString(Settings.ListenAddress)), Settings.DiscoveryPort)) {
    std::fprintf(stderr, "tether: cannot bind UDP %s:%u: %s\n", Settings.ListenAddress.c_str(), Settings.DiscoveryPort,
                 fResponder->errorString().toLocal8Bit().constData());
    fResponder.reset();
    return 0;
  }
  QObject::connect(fResponder.get(), &QUdpSocket::readyRead, fResponder.get(), [this] { AnswerProbes(); });
  return fResponder->localPort();
}

void TLanDiscovery::Stop() {
  fResponder.reset();
  fWaitingProbes.clear();
  fAnswerTimer.reset();
  fDiscoveryTimer.reset();
  fProber.reset();
}

double TLanDiscovery::DemandAt(const TSource &Source, qint64 Now) {
  return Source.Demand * std::exp2(-static_cast<double>(Now - Source.DemandAt) / cDemandHalfLifeMs);
}

void TLanDiscovery::Asked(quint32 Source, qint64 Now) {
  auto Found = fSources.find(Source);
  if (Found == fSources.end()) {
    // Bounded bookkeeping, at a bounded cost per probe: past the bound a source is not kept,
    // and weighs as one that asked once. Sources gone quiet are dropped once a second.
    if (fSources.size() >= cMaxSourcesTracked)
      return;
    Found = fSources.emplace(Source, TSource{}).first;
  }
  Found->second.Demand = DemandAt(Found->second, Now) + 1.0;
  Found->second.DemandAt = Now;
}

TLanDiscovery::TWaitingProbe TLanDiscovery::Waiting(quint32 Source, quint16 Port, qint64 Now) const {
  const auto Found = fSources.find(Source);
  if (Found == fSources.end()) // past the bound: as a source that asked once, never answered
    return {Source, Port, Now, 1.0, std::numeric_limits<qint64>::min()};
  // Whole probes apart: within one, an honest client and a newcomer weigh the same.
  return {Source, Port, Now, std::floor(DemandAt(Found->second, Now)), Found->second.LastReplied};
}

bool TLanDiscovery::SourceAllowed(quint32 Address) {
  if (!fReplyWindow.isValid() || fReplyWindow.elapsed() >= 1000) {
    fReplyWindow.start();
    fRepliesBySource.clear();
    // A source quiet for a minute has faded to nothing: forgotten, it weighs as a newcomer.
    const qint64 Now = fReplyClock.elapsed();
    std::erase_if(fSources, [&](const auto &Entry) { return Now - Entry.second.DemandAt > 60000; });
  }
  // Bounded bookkeeping: a flood from many spoofed sources meets the global ceiling anyway.
  if (fRepliesBySource.size() >= cMaxSourcesTracked && fRepliesBySource.count(Address) == 0)
    return false;
  auto &FromSource = fRepliesBySource[Address];
  if (FromSource >= fCore.Settings.MaxRepliesPerSourcePerSecond)
    return false;
  ++FromSource;
  return true;
}

void TLanDiscovery::AnswerProbes() {
  if (!fReplyClock.isValid())
    fReplyClock.start();
  ReadDatagrams(*fResponder, [this](const TDatagram &Datagram, const QHostAddress &Sender, quint16 Port) {
    const quint32 Address = Sender.toIPv4Address();
    if (Datagram.Kind != TDatagramKind::dkProbe || Datagram.Identity.ManagerId == fCore.ManagerId)
      return;
    const qint64 Now = fReplyClock.elapsed();
    Asked(Address, Now);
    if (!SourceAllowed(Address))
      return;
    // Probes wait a moment, so that the budget goes to the sources that asked least lately:
    // a flood from many sources, each under its own limit, cannot starve a client that asks
    // now and then, even one answered a moment ago.
    const TWaitingProbe Probe = Waiting(Address, Port, Now);
    if (fWaitingProbes.size() >= cMaxWaitingProbes) {
      const auto Last = std::max_element(fWaitingProbes.begin(), fWaitingProbes.end(),
                                         [](const auto &A, const auto &B) { return A.Before(B); });
      if (!Probe.Before(*Last))
        return;
      fWaitingProbes.erase(Last);
    }
    fWaitingProbes.push_back(Probe);
  });
  if (!fAnswerTimer) {
    fAnswerTimer = std::make_unique<QTimer>();
    QObject::connect(fAnswerTimer.get(), &QTimer::timeout, fAnswerTimer.get(), [this] { SendReplies(); });
  }
  if (!fWaitingProbes.empty() && !fAnswerTimer->isActive())
    fAnswerTimer->start(cAnswerTick);
}

void TLanDiscovery::SendReplies() {
  const qint64 Now = fReplyClock.elapsed();
  const auto Rate = static_cast<double>(fCore.Settings.MaxRepliesPerSecond);
  fReplyTokens = std::min(Rate, fReplyTokens + Rate * static_cast<double>(Now - fTokensAt) / 1000.0);
  fTokensAt = Now;
  std::erase_if(fWaitingProbes, [&](const TWaitingProbe &Probe) { return Now - Probe.Arrived > cProbeShelfLife.count(); });
  std::stable_sort(fWaitingProbes.begin(), fWaitingProbes.end(), [](const auto &A, const auto &B) { return A.Before(B); });
  std::size_t Sent = 0;
  if (fResponder) {
    const auto Reply = EncodeReply(fCore.Identity());
    for (; Sent < fWaitingProbes.size() && fReplyTokens >= 1; ++Sent) {
      const auto &Probe = fWaitingProbes[Sent];
      fResponder->writeDatagram(reinterpret_cast<const char *>(Reply.data()), static_cast<qint64>(Reply.size()),
                                QHostAddress(Probe.Source), Probe.Port);
      fReplyTokens -= 1;
      if (const auto Found = fSources.find(Probe.Source); Found != fSources.end())
        Found->second.LastReplied = Now;
    }
  }
  fWaitingProbes.erase(fWaitingProbes.begin(), fWaitingProbes.begin() + static_cast<std::ptrdiff_t>(Sent));
  if (fWaitingProbes.empty())
    fAnswerTimer->stop();
}

void TLanDiscovery::Discover(const TDiscoveryOptions &Options) {
  fFound.clear();
  if (!fProber) {
    fProber = std::make_unique<QUdpSocket>();
    if (!fProber->bind(QHostAddress(QString::fromStdString(fCore.Settings.ListenAddress)), 0))
      std::fprintf(stderr, "tether: cannot bind the discovery socket: %s\n",
                   fProber->errorString().toLocal8Bit().constData());
    QObject::connect(fProber.get(), &QUdpSocket::readyRead, fProber.get(), [this] { CollectReplies(); });
  }
  const auto Probe = EncodeProbe(fCore.ManagerId);
  const auto SendTo = [&](const QHostAddress &Address, quint16 Port) {
    fProber->writeDatagram(reinterpret_cast<const char *>(Probe.data()), static_cast<qint64>(Probe.size()), Address, Port);
  };
  for (const auto &Target : Options.Targets)
    SendTo(QHostAddress(QString::fromStdString(Target.Address)), Target.Port);
  if (Options.Broadcast) {
    // Each interface's own broadcast address: the default route alone misses the others.
    for (const auto &Interface : QNetworkInterface::allInterfaces()) {
      const auto Flags = Interface.flags();
      if (!Flags.testFlag(QNetworkInterface::IsUp) || !Flags.testFlag(QNetworkInterface::CanBroadcast))
        continue;
      for (const auto &Entry : Interface.addressEntries())
        if (Entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !Entry.broadcast().isNull())
          SendTo(Entry.broadcast(), Options.BroadcastPort);
    }
  }
  fDiscoveryTimer = std::make_unique<QTimer>();
  fDiscoveryTimer->setSingleShot(true);
  QObject::connect(fDiscoveryTimer.get(), &QTimer::timeout, fDiscoveryTimer.get(),
                   [this] { TetherEvents::EndDiscovery(fCore, fFound); });
  fDiscoveryTimer->start(Options.Timeout);
}

void TLanDiscovery::CollectReplies() {
  ReadDatagrams(*fProber, [this](const TDatagram &Datagram, const QHostAddress &Sender, quint16) {
    if (Datagram.Kind != TDatagramKind::dkReply || Datagram.Identity.ManagerId == fCore.ManagerId ||
        !fDiscoveryTimer || !fDiscoveryTimer->isActive())
      return;
    auto Info = ManagerInfoOf(Datagram.Identity, Ipv4Text(Sender));
    std::erase_if(fFound, [&](const auto &Known) { return Known.ManagerIdentifier == Info.ManagerIdentifier; });
    fFound.push_back(std::move(Info));
  });
}

