// TTetheringAppProfile: an application profile of a manager, in a group; it connects to
// remote profiles of the same group and exchanges string and stream resources with them.
#pragma once

#include "rtl/Stream.h"
#include "tether/RemoteResource.h"
#include "tether/TetherTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;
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
  /// On (default): OnResourceReceived runs on the manager's thread. Off: on the
  /// communication thread.
  [[nodiscard]] bool SynchronizeEvents() const;
  void SetSynchronizeEvents(bool Value);

  /// Connects to a profile of a paired manager. True once it accepted; then both sides raise
  /// OnAfterConnectProfile. On the communication thread it only asks and returns false.
  bool Connect(const TTetheringProfileInfo &AProfile);
  /// Sends Value with the hint Description (at most 255 bytes). From any thread but the
  /// communication thread: true when the peer acknowledged within the request timeout. On the
  /// communication thread: true when the resource was queued on the live connection.
  bool SendString(const TTetheringProfileInfo &AProfile, const std::string &Description, const std::string &Value);
  /// As SendString, with the whole of Stream (from position 0, at most 8 MiB) as the value.
  bool SendStream(const TTetheringProfileInfo &AProfile, const std::string &Description, TStream &Stream);

  /// A remote profile connected to this one or accepted our Connect; raised on the
  /// communication thread.
  std::function<void(TTetheringAppProfile &Sender, const TTetheringProfileInfo &AProfileInfo)> OnAfterConnectProfile;
  /// A resource arrived; AResource and its stream live only during the call.
  std::function<void(TTetheringAppProfile &Sender, const TRemoteResource &AResource)> OnResourceReceived;

private:
  TTetheringManager &fManager;
  std::array<std::uint8_t, 16> fId{};
  std::unique_ptr<QObject> fContext; ///< target of the synchronised events
};
