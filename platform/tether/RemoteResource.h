// SPDX-License-Identifier: GPL-3.0-or-later
// A received resource as its event hands it over: the sender's description (hint) and a
// value that is either a string or a stream. It lives only while the event runs.
#pragma once

#include "rtl/Stream.h"
#include "tether/TetherTypes.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

/// Raised when a resource's value is read as the kind it is not.
class ETetheringError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The value of a received resource, over bytes the framework owns during the event.
class TResourceValue {
public:
  TResourceValue(TResourceType DataType, std::span<const std::uint8_t> Bytes);
  TResourceValue(const TResourceValue &) = delete;
  TResourceValue &operator=(const TResourceValue &) = delete;

  const TResourceType DataType;

  /// The received bytes, positioned at 0; read-only. Raises ETetheringError for a string.
  [[nodiscard]] TStream &AsStream() const;
  /// The received text. Raises ETetheringError for a stream.
  [[nodiscard]] std::string AsString() const;
  /// The received bytes as they came, stream or string.
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return fBytes; }

private:
  std::span<const std::uint8_t> fBytes;
  mutable TPointerStream fStream;
};

/// A resource pushed by a connected remote profile.
class TRemoteResource {
public:
  TRemoteResource(std::string Hint, TTetheringProfileInfo FromProfile, TResourceType DataType,
                  std::span<const std::uint8_t> Bytes);
  TRemoteResource(const TRemoteResource &) = delete;
  TRemoteResource &operator=(const TRemoteResource &) = delete;

  const std::string Hint;                  ///< the sender's description, exact as sent
  const TTetheringProfileInfo FromProfile; ///< the remote profile that sent it
  const TResourceValue Value;

  /// Tells the sender, in its acknowledgement, that the resource was not taken and why. A
  /// handler that returns without refusing applied it; one that raises reports rsFailed.
  void Refuse(TResourceStatus Status) const { fStatus = Status; }
  [[nodiscard]] TResourceStatus Status() const { return fStatus; }

private:
  mutable TResourceStatus fStatus = TResourceStatus::rsApplied;
};
