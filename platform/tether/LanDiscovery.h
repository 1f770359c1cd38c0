// SPDX-License-Identifier: GPL-3.0-or-later
// Discovery over UDP: the responder that answers probes within its rate limits and reply
// budget, and the prober that looks for other managers. Runs on the communication thread;
// internal to the tethering layer.
#pragma once

#include "tether/TetherTypes.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdint>
#include <limits>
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
  /// Answers the waiting probes the budget allows: the sources that asked least lately
  /// first, then those answered least lately.
  void SendReplies();
  /// Counts a probe from Source at Now in its demand.
  void Asked(quint32 Source, qint64 Now);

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
    double Demand = 0;  ///< its source's whole probes lately, when it came
    qint64 LastReplied = 0;
    /// Whether this one goes before Other: fewer probes lately, else answered longer ago.
    [[nodiscard]] bool Before(const TWaitingProbe &Other) const {
      return Demand != Other.Demand ? Demand < Other.Demand : LastReplied < Other.LastReplied;
    }
  };
  /// A probe from Source that came at Now, ranked by what is known of its source then.
  [[nodiscard]] TWaitingProbe Waiting(quint32 Source, quint16 Port, qint64 Now) const;
  std::vector<TWaitingProbe> fWaitingProbes;
  std::unique_ptr<QTimer> fAnswerTimer; ///< hands out the reply budget while probes wait
  QElapsedTimer fReplyClock;
  double fReplyTokens;  ///< replies the global budget still allows now
  qint64 fTokensAt = 0; ///< when fReplyTokens was last brought up to date, on fReplyClock
  /// What is remembered of a source, times on fReplyClock.
  struct TSource {
    qint64 LastReplied = std::numeric_limits<qint64>::min(); ///< never: the earliest
    double Demand = 0; ///< its probes, each fading by half every cDemandHalfLifeMs
    qint64 DemandAt = 0;
  };
  [[nodiscard]] static double DemandAt(const TSource &Source, qint64 Now);
  std::map<quint32, TSource> fSources; ///< at most cMaxSourcesTracked
};
