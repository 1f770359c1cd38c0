// SPDX-License-Identifier: GPL-3.0-or-later
// The scene action stream: 12-byte little-endian header (kind, data, count), then the points.
#include "uScene.h"

#include "rtl/Errors.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Encodes scene actions into a byte stream and back, independent of the machine's byte order. An
// action is a header and its points, 8 bytes each (two 32-bit floats); a freehand stroke with one
// width per point is followed directly by a second record holding the widths. The writer and the
// size calculation share one test for that record, and the reader peeks for it after a stroke,
// rewinding when something else follows.
constexpr std::int64_t cPointSize = 8;
// The length of a points array is a signed 32-bit number.
constexpr std::uint32_t cMaxPointCount = std::numeric_limits<std::int32_t>::max();

// Each byte is widened to unsigned before shifting: promoted to a signed int, a top byte of 0x80
// or more would be shifted into the sign bit.
std::uint32_t LoadUInt32(const std::uint8_t *Bytes) {
  return static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
         static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
}

void StoreUInt32(std::uint8_t *Bytes, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i)
    Bytes[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

std::string OffsetText(std::int64_t Offset) { return "at offset " + std::to_string(Offset); }

// Widths travel two to a point slot.
std::uint32_t WidthSlots(std::uint32_t PointCount) { return PointCount / 2 + PointCount % 2; }

// A stroke without points never gets a widths record, matching ReadWidths, which turns down a
// count of zero.
bool HasWidths(const TSceneAction &Action) {
  return Action.Action == TSceneActionType::saFreehand && Action.PointCount > 0 &&
         Action.Widths.size() == Action.PointCount;
}

void WriteHeader(TStream &Stream, std::uint32_t Kind, std::uint32_t Data, std::uint32_t Count) {
  std::array<std::uint8_t, cActionHeaderSize> Header{};
  StoreUInt32(Header.data(), Kind);
  StoreUInt32(Header.data() + 4, Data);
  StoreUInt32(Header.data() + 8, Count);
  Stream.WriteBuffer(Header.data(), cActionHeaderSize);
}

void WriteWidths(const TSceneAction &Action, TStream &Stream) {
  const std::uint32_t Slots = WidthSlots(Action.PointCount);
  // The data field carries the exact number of widths, which the slot count alone cannot tell: 5
  // and 6 widths both take 3 slots. With slots in the count field, the record has the same shape
  // as an action with that many points.
  WriteHeader(Stream, cWidthsKindField, Action.PointCount, Slots);
  // Zero-filled because an odd number of widths leaves the last four bytes unused: 5 widths fill
  // 20 of 24 bytes.
  std::vector<std::uint8_t> Bytes(std::size_t{Slots} * cPointSize, 0);
  for (std::uint32_t i = 0; i < Action.PointCount; ++i)
    StoreUInt32(Bytes.data() + 4 * std::size_t{i}, std::bit_cast<std::uint32_t>(Action.Widths[i]));
  Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

// The widths after a stroke of Count points, or nothing (and the stream where it was) when
// the next bytes are not exactly those.
std::vector<float> ReadWidths(TStream &Stream, std::uint32_t Count) {
  const std::int64_t Start = Stream.Position();
  const std::int64_t Bytes = cPointSize * WidthSlots(Count);
  std::array<std::uint8_t, cActionHeaderSize> Header{};
  // The length is tested first, so nothing is read or allocated unless the whole record is there.
  // The kind is compared in all 32 bits, unlike an action's, of which only the low byte counts.
  if (Count == 0 || Stream.Remaining() < cActionHeaderSize + Bytes ||
      Stream.Read(Header.data(), cActionHeaderSize) != cActionHeaderSize || LoadUInt32(Header.data()) != cWidthsKindField ||
      LoadUInt32(Header.data() + 4) != Count || LoadUInt32(Header.data() + 8) != WidthSlots(Count)) {
    // Gives the header back, so that the next ActionFromStream can read these bytes as an action
    // of their own.
    Stream.SetPosition(Start);
    return {};
  }
  std::vector<std::uint8_t> Raw(static_cast<std::size_t>(Bytes));
  Stream.ReadBuffer(Raw.data(), Bytes);
  std::vector<float> Widths(Count);
  for (std::uint32_t i = 0; i < Count; ++i)
    Widths[i] = std::bit_cast<float>(LoadUInt32(Raw.data() + 4 * std::size_t{i}));
  return Widths;
}

} // namespace

// Must agree with what ActionToStream writes. A stroke of 3 points with widths takes 12 + 24 + 12
// + 16 = 64 bytes.
std::int64_t TScene::EncodedSize(const TSceneAction &Action) {
  const std::int64_t Own = cActionHeaderSize + cPointSize * Action.PointCount;
  return HasWidths(Action) ? Own + cActionHeaderSize + cPointSize * WidthSlots(Action.PointCount) : Own;
}

void TScene::ActionToStream(const TSceneAction &Action, TStream &Stream) {
  // Points may hold more than PointCount, as spare room, but not fewer. Tested before the header
  // goes out, so a refused action writes nothing.
  if (Action.PointCount > Action.Points.size())
    throw ERangeError("scene action claims " + std::to_string(Action.PointCount) +
                      " points but holds " + std::to_string(Action.Points.size()));
  // Only the low 32 bits of Data are written. As reading sign-extends them, a value comes back
  // unchanged only when its upper 33 bits are all alike.
  WriteHeader(Stream, static_cast<std::uint8_t>(Action.Action), static_cast<std::uint32_t>(Action.Data),
              Action.PointCount);

  if constexpr (std::endian::native == std::endian::little) {
    Stream.WriteBuffer(Action.Points.data(), cPointSize * Action.PointCount);
  } else {
    for (std::uint32_t i = 0; i < Action.PointCount; ++i) {
      std::array<std::uint8_t, cPointSize> Bytes{};
      StoreUInt32(Bytes.data(), std::bit_cast<std::uint32_t>(Action.Points[i].X));
      StoreUInt32(Bytes.data() + 4, std::bit_cast<std::uint32_t>(Action.Points[i].Y));
      Stream.WriteBuffer(Bytes.data(), cPointSize);
    }
  }
  if (HasWidths(Action))
    WriteWidths(Action, Stream);
}

void TScene::ActionFromStream(TSceneAction &Action, TStream &Stream) {
  const std::int64_t Start = Stream.Position();
  std::array<std::uint8_t, cActionHeaderSize> Header{};
  const std::int64_t Got = Stream.Read(Header.data(), cActionHeaderSize);
  if (Got != cActionHeaderSize)
    throw EReadError("scene action stream too short " + OffsetText(Start) + ": the header needs " +
                     std::to_string(cActionHeaderSize) + " bytes, " + std::to_string(Got) +
                     " available");

  const auto Kind = static_cast<TSceneActionType>(Header[0]); // upper 24 bits are dropped
  // Data is sign-extended: a colour with its top bit set gets all upper 32 bits set.
  const auto Data = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(LoadUInt32(Header.data() + 4))));
  const std::uint32_t Count = LoadUInt32(Header.data() + 8);

  if (Count > cMaxPointCount)
    throw ERangeError("scene action point count " + std::to_string(Count) + " " +
                      OffsetText(Start) + " is out of range");
  // Checked before allocating, so a few hostile bytes cannot claim gigabytes.
  const std::int64_t PointBytes = cPointSize * Count;
  if (PointBytes > Stream.Remaining())
    throw EReadError("scene action stream too short " + OffsetText(Start) + ": " +
                     std::to_string(Count) + " points need " + std::to_string(PointBytes) +
                     " bytes, " + std::to_string(Stream.Remaining()) + " available");

  try {
    Action.Points.resize(Count);
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory for " + std::to_string(Count) + " scene action points");
  }
  if constexpr (std::endian::native == std::endian::little) {
    Stream.ReadBuffer(Action.Points.data(), PointBytes);
  } else {
    for (auto &Point : Action.Points) {
      std::array<std::uint8_t, cPointSize> Bytes{};
      Stream.ReadBuffer(Bytes.data(), cPointSize);
      Point.X = std::bit_cast<float>(LoadUInt32(Bytes.data()));
      Point.Y = std::bit_cast<float>(LoadUInt32(Bytes.data() + 4));
    }
  }
  std::vector<float> Widths;
  // For other kinds the stream stays right after the points, and the empty Widths clears any left
  // in a reused Action.
  if (Kind == TSceneActionType::saFreehand) {
    try {
      Widths = ReadWidths(Stream, Count);
    } catch (const std::bad_alloc &) {
      throw EOutOfMemory("out of memory for the widths of " + std::to_string(Count) + " scene action points");
    }
  }
  // Set only once every read has succeeded, so a failure above leaves these four fields as they
  // were.
  Action.Action = Kind;
  Action.Data = Data;
  Action.PointCount = Count;
  Action.Widths = std::move(Widths);
}
