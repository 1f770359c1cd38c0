// SPDX-License-Identifier: GPL-3.0-or-later
// Discovery over UDP: the responder that answers probes within its rate limits and reply
// budget, and the prober that looks for other managers. Runs on the communication thread;
// internal to the tethering layer.
#pragma once

#include "tether/TetherTypes.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class QUdpSocket;
class TTetheringManagerCore;

class TLanDiscovery {
public:
  explicit TLanDiscovery(TTetheringManagerCore &Core);
  ~TLanDiscovery();
  TLanDiscovery(const TLanDiscovery &) = delete;
  TLanDiscovery &operator=(const TLanDiscovery &) = delete;

  /// Binds the discovery port of the settings; the port bound, 0 when it cannot.
  std::uint16_t Listen();
  /// Closes both sockets; probes waiting for an answer get none.
  void Stop();
  /// Probes, and raises OnEndManagersDiscovery after Options.Timeout with those that replied.
  void Discover(const TDiscoveryOptions &Options);

private:
  void AnswerProbes();
  void CollectReplies();
  /// Counts a probe against its source's own limit; false past it.
  [[nodiscard]] bool SourceAllowed(quint32 Address);
  /// Answers the waiting probes the budget allows, least lately answered sources first.
  void SendReplies();
  /// When Source was last answered, on fReplyClock; the earliest time for one never answered.
  [[nodiscard]] qint64 LastReplied(quint32 Source) const;

  TTetheringManagerCore &fCore;
  std::unique_ptr<QUdpSocket> fResponder;
  std::unique_ptr<QUdpSocket> fProber;
  std::unique_ptr<QTimer> fDiscoveryTimer;
  TTetheringManagerInfoList fFound;
  QElapsedTimer fReplyWindow;
  std::map<quint32, std::size_t> fRepliesBySource; ///< this window's probes taken per IPv4 source
  struct TWaitingProbe {
    quint32 Source = 0;
    quint16 Port = 0;
    qint64 Arrived = 0; ///< on fReplyClock
  };
  std::vector<TWaitingProbe> fWaitingProbes;
  std::unique_ptr<QTimer> fAnswerTimer; ///< hands out the reply budget while probes wait
  QElapsedTimer fReplyClock;
  double fReplyTokens;  ///< replies the global budget still allows now
  qint64 fTokensAt = 0; ///< when fReplyTokens was last brought up to date, on fReplyClock
  std::map<quint32, qint64> fLastReplied; ///< when each source was last answered, on fReplyClock
};
