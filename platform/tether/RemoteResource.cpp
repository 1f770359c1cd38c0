// SPDX-License-Identifier: GPL-3.0-or-later
// The value and record of a received resource.
#include "tether/RemoteResource.h"

// Ties a sender's hint and profile to received bytes without copying the bytes: the value and its
// stream both look at the caller's buffer, which must outlive them.
TResourceValue::TResourceValue(TResourceType ADataType, std::span<const std::uint8_t> Bytes)
    : DataType(ADataType), fBytes(Bytes), fStream(Bytes) {}

TStream &TResourceValue::AsStream() const {
  if (DataType != TResourceType::rtStream)
    throw ETetheringError("tethering resource holds a string, not a stream");
  // Hands out the one stream member, so a later call goes on from the position an earlier reader
  // left.
  return fStream;
}

std::string TResourceValue::AsString() const {
  if (DataType != TResourceType::rtString)
    throw ETetheringError("tethering resource holds a stream, not a string");
  // Built from pointer and length, so zero bytes inside the text are kept.
  return {reinterpret_cast<const char *>(fBytes.data()), fBytes.size()};
}

TRemoteResource::TRemoteResource(std::string AHint, TTetheringProfileInfo AFromProfile, TResourceType DataType,
                                 std::span<const std::uint8_t> Bytes)
    : Hint(std::move(AHint)), FromProfile(std::move(AFromProfile)), Value(DataType, Bytes) {}
