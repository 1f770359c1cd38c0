// SPDX-License-Identifier: GPL-3.0-or-later
// The value records of the tethering layer: profile and manager identities, the kinds of a
// resource, and the ports, timeouts and limits a manager runs with.
#pragma once

#include "rtl/TolvaneNames.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// UDP port on which a manager answers discovery probes, unless its settings say otherwise.
inline constexpr std::uint16_t cDefaultDiscoveryPort = 47800;
/// TCP port on which a manager accepts pairings, unless its settings say otherwise.
inline constexpr std::uint16_t cDefaultTcpPort = 47801;

/// A profile of some manager, local or remote. Identifiers are UUIDs in text form.
struct TTetheringProfileInfo {
  std::string ManagerIdentifier;
  std::string ProfileIdentifier;
  std::string ProfileText;
  std::string ProfileGroup;

  friend bool operator==(const TTetheringProfileInfo &, const TTetheringProfileInfo &) = default;
};
using TTetheringProfileInfoList = std::vector<TTetheringProfileInfo>;

/// A remote manager as discovery or pairing found it.
struct TTetheringManagerInfo {
  std::string ManagerIdentifier; ///< empty: pair with whichever manager listens there
  std::string ManagerText;
  std::string Address;          ///< IPv4 address in dotted form
  std::uint16_t TcpPort = 0;
  std::uint8_t ProtocolVersion = 0;
  TTetheringProfileInfoList Profiles; ///< the profiles it announced

  friend bool operator==(const TTetheringManagerInfo &, const TTetheringManagerInfo &) = default;
};
using TTetheringManagerInfoList = std::vector<TTetheringManagerInfo>;

/// What a resource carries; the values are also its wire codes.
enum class TResourceType : std::uint8_t {
  rtString = 1, ///< UTF-8 text
  rtStream = 2, ///< opaque bytes
};

/// Short words for a status, for logs and messages ("applied", "drawing full" is the
/// application's to say: this layer knows no drawings).
[[nodiscard]] const char *ResourceStatusName(TResourceStatus Status);

/// How far a send got, as far as its sender can know.
enum class TSendOutcome : std::uint8_t {
  soAnswered, ///< the receiver acknowledged after its handler ran; Status says how it ended
  soQueued,   ///< sent from the communication thread, which cannot wait for the answer
  soNotSent,  ///< nothing left: too large, not UTF-8, or the profiles are not connected
  soNoAnswer, ///< sent, then the session ended or the wait ran out: it may have been handled
};

/// What a send returns.
struct TSendResult {
  TSendOutcome Outcome = TSendOutcome::soNotSent;
  TResourceStatus Status = TResourceStatus::rsNotConnected; ///< the receiver's word, when answered
  std::uint32_t Sequence = 0; ///< the number the resource went under to that profile; 0 if not sent

  [[nodiscard]] bool Applied() const { return Outcome == TSendOutcome::soAnswered && Status == TResourceStatus::rsApplied; }
  /// Applied, or queued when sent from the communication thread.
  explicit operator bool() const { return Applied() || Outcome == TSendOutcome::soQueued; }
};

/// Deadlines of a manager; tests shorten them.
struct TTetheringTimeouts {
  std::chrono::milliseconds Greeting{5000};     ///< from TCP accept/connect to the greeting
  std::chrono::milliseconds Request{5000};      ///< longest blocking wait for a pair, connect or ack
  std::chrono::milliseconds PingInterval{20000}; ///< a ping is sent this often on an idle link
  std::chrono::milliseconds IdleLimit{60000};   ///< no whole frame received for this long: the peer is dead
  std::chrono::milliseconds CodeCheck{1000};    ///< how often a shown admission code is checked for expiry
  /// Slowest transfer a peer may keep up, bytes per second: a frame being received must be
  /// complete within Request plus its size at this rate, and a send waits as long for its
  /// acknowledgement (an 8 MiB resource: 5 s + 256 s).
  std::size_t MinTransferRate = 32 * 1024;
};

/// Where and how a manager listens. The defaults are the program's; port 0 picks a free port.
struct TTetheringSettings {
  std::string ListenAddress = "0.0.0.0"; ///< IPv4 address the sockets bind to
  std::uint16_t DiscoveryPort = cDefaultDiscoveryPort;
  std::uint16_t TcpPort = cDefaultTcpPort;
  /// The owner-only file that keeps this install's TLS key pair and certificate, made on
  /// first use; empty: a fresh pair for this run only.
  std::string IdentityPath;
  TTetheringTimeouts Timeouts;
  std::size_t MaxConnections = 16;      ///< admitted TCP sessions at once
  std::size_t MaxConnectionsPerSource = 4; ///< of those, from one IPv4 address
  /// Sessions not admitted (yet), greeting ones included, share places of their own: a
  /// stranger never takes the place of an admitted session. Honest clients greet here too,
  /// several at once from one machine (tolvane-draw beside tolvane-send): 4 per address.
  std::size_t MaxUnadmitted = 16;
  std::size_t MaxUnadmittedPerSource = 4; ///< of those, from one IPv4 address
  /// Bytes a session not admitted may make this side hold: its largest frame, and what is
  /// written to it and not read yet (past that it is closed).
  std::size_t MaxUnadmittedBytes = 64u * 1024u;
  /// What an admitted session may leave unread of what is written to it: one largest
  /// resource and 1 MiB of answers. A peer that reads nothing is closed past it.
  std::size_t MaxUnreadPerSession = 9u * 1024u * 1024u;
  /// Discovery replies in all, against reflection floods; they go to the sources answered
  /// least lately first, so a flood from many sources cannot starve a prober that asks once.
  std::size_t MaxRepliesPerSecond = 50;
  std::size_t MaxRepliesPerSourcePerSecond = 5; ///< discovery replies to one IPv4 address

  /// Bytes of received resources waiting for their handlers: past either bound, a session
  /// is not read until its handlers caught up, and TCP flow control slows its sender.
  std::size_t MaxQueuedPerSession = 16u * 1024u * 1024u;
  std::size_t MaxQueuedTotal = 64u * 1024u * 1024u;

  /// Loopback only, ephemeral ports: for several managers in one process.
  static TTetheringSettings Loopback() {
    TTetheringSettings Settings;
    Settings.ListenAddress = "127.0.0.1";
    Settings.DiscoveryPort = 0;
    Settings.TcpPort = 0;
    return Settings;
  }
};

/// Why the last pairing of a manager failed, where it says more than "no".
enum class TPairingProblem : std::uint8_t {
  ppNone,
  /// The peer ended the connection during the TLS handshake, as a manager of before
  /// encrypted sessions does: it needs an update.
  ppPeerTooOld,
  /// The peer refused our greeting's version: it speaks another.
  ppOtherVersion,
};

/// Where a discovery sends its probes.
struct TDiscoveryTarget {
  std::string Address; ///< IPv4 unicast address, e.g. "127.0.0.1"
  std::uint16_t Port = cDefaultDiscoveryPort;
};

struct TDiscoveryOptions {
  bool Broadcast = true; ///< also probe every IPv4 interface's broadcast address
  std::uint16_t BroadcastPort = cDefaultDiscoveryPort;
  std::vector<TDiscoveryTarget> Targets;
  std::chrono::milliseconds Timeout{1500}; ///< replies are collected this long
};
