// SPDX-License-Identifier: GPL-3.0-or-later
// TTetheringAppProfile: an application profile of a manager, in a group; it connects to
// remote profiles of the same group and exchanges string and stream resources with them.
#pragma once

#include "rtl/Stream.h"
#include "tether/EventHandler.h"
#include "tether/RemoteResource.h"
#include "tether/TetherTypes.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TJobQueue;
class TTetheringManager;

class TTetheringAppProfile {
public:
  explicit TTetheringAppProfile(TTetheringManager &AManager);
  ~TTetheringAppProfile();
  TTetheringAppProfile(const TTetheringAppProfile &) = delete;
  TTetheringAppProfile &operator=(const TTetheringAppProfile &) = delete;

  [[nodiscard]] TTetheringManager &Manager() const { return fManager; }
  [[nodiscard]] TTetheringProfileInfo Info() const;
  [[nodiscard]] std::string Text() const;
  void SetText(std::string Value);
  /// Only profiles of exactly the same group (case-sensitive) may connect.
  [[nodiscard]] std::string Group() const;
  void SetGroup(std::string Value);

  /// Connects to a profile of a paired manager. True once it accepted; then both sides raise
  /// OnAfterConnectProfile. On the communication thread it only asks and returns false.
  bool Connect(const TTetheringProfileInfo &AProfile);
  /// Sends Value with the hint Description (at most 255 bytes). From any thread but the
  /// communication thread it waits for the acknowledgement, which the peer sends once its
  /// handler ran, for the request timeout plus the size at the minimum transfer rate; the
  /// result carries the status the handler left. On the communication thread it only queues
  /// the resource on the live connection (soQueued).
  TSendResult SendString(const TTetheringProfileInfo &AProfile, const std::string &Description, const std::string &Value);
  /// Queues Value with the hint Description from any thread and returns at once, without
  /// waiting for its acknowledgement: for announcements nobody waits on (the sending thread
  /// never blocks). False when it cannot be sent at all (too long, not UTF-8).
  bool PostString(const TTetheringProfileInfo &AProfile, const std::string &Description, const std::string &Value);
  /// As PostString, with Value as a stream resource: for what a client is told as it
  /// happens. False when it cannot be sent at all (more than 8 MiB).
  bool PostStream(const TTetheringProfileInfo &AProfile, const std::string &Description, const QByteArray &Value);
  /// As SendString, with the whole of Stream (from position 0, at most 8 MiB) as the value.
  TSendResult SendStream(const TTetheringProfileInfo &AProfile, const std::string &Description, TStream &Stream);
  /// The sequence of the last resource sent from here to AProfile whose handler the peer had
  /// started, as its answer to our last Connect said (0: none). After a reconnect, sends with
  /// a higher sequence that were not answered were not handled and may be sent again.
  [[nodiscard]] std::uint32_t LastHandled(const TTetheringProfileInfo &AProfile) const;

  /// A remote profile connected to this one or accepted our Connect; raised on the
  /// communication thread. May be assigned at any time, from any thread.
  TEventHandler<void(TTetheringAppProfile &Sender, const TTetheringProfileInfo &AProfileInfo)> OnAfterConnectProfile;
  /// A resource arrived; AResource and its stream live only during the call. Leaving it
  /// without AResource.Refuse(...) acknowledges it as applied; raising, as rsFailed.
  TEventHandler<void(TTetheringAppProfile &Sender, const TRemoteResource &AResource)> OnResourceReceived;

private:
  TTetheringManager &fManager;
  std::array<std::uint8_t, 16> fId{};
  std::unique_ptr<TJobQueue> fContext; ///< target of the synchronised events
};
