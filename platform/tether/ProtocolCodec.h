// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces the encoders and parsers of the wire format share: little-endian writing and
// bounded reading, identities, and frame headers. Internal to the protocol's own files.
#pragma once

#include "tether/Protocol.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace TetherProtocol::Codec {

// Appends little-endian values to a byte vector.
class TWriter {
public:
  explicit TWriter(std::size_t Reserve = 64) { fBytes.reserve(Reserve); }
  void U8(std::uint8_t Value) { fBytes.push_back(Value); }
  void U16(std::uint16_t Value) {
    U8(static_cast<std::uint8_t>(Value));
    U8(static_cast<std::uint8_t>(Value >> 8));
  }
  void U32(std::uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
      U8(static_cast<std::uint8_t>(Value >> Shift));
  }
  void Raw(std::span<const std::uint8_t> Bytes) { fBytes.insert(fBytes.end(), Bytes.begin(), Bytes.end()); }
  void Text8(std::string_view Text) {
    U8(static_cast<std::uint8_t>(Text.size()));
    Raw({reinterpret_cast<const std::uint8_t *>(Text.data()), Text.size()});
  }
  TBytes Take() { return std::move(fBytes); }
  TBytes &Bytes() { return fBytes; }

private:
  TBytes fBytes;
};

// Reads little-endian values; any read past the end turns the reader bad for good.
class TReader {
public:
  explicit TReader(std::span<const std::uint8_t> Bytes) : fBytes(Bytes) {}
  [[nodiscard]] bool Good() const { return fGood; }
  [[nodiscard]] bool AtEnd() const { return fGood && fPos == fBytes.size(); }
  [[nodiscard]] std::size_t Left() const { return fBytes.size() - fPos; }

  std::span<const std::uint8_t> Take(std::size_t Count) {
    if (!fGood || Count > Left()) {
      fGood = false;
      return {};
    }
    const auto Part = fBytes.subspan(fPos, Count);
    fPos += Count;
    return Part;
  }
  std::uint8_t U8() {
    const auto Part = Take(1);
    return Part.empty() ? 0 : Part[0];
  }
  std::uint16_t U16() {
    const auto Part = Take(2);
    return Part.empty() ? 0 : static_cast<std::uint16_t>(Part[0] | (Part[1] << 8));
  }
  std::uint32_t U32() {
    const auto Part = Take(4);
    std::uint32_t Value = 0;
    for (std::size_t i = 0; i < Part.size(); ++i)
      Value |= std::uint32_t{Part[i]} << (8 * i);
    return Value;
  }
  TWireId Id() {
    TWireId Value{};
    const auto Part = Take(Value.size());
    if (!Part.empty())
      std::memcpy(Value.data(), Part.data(), Value.size());
    return Value;
  }
  /// Fills Into with the next bytes, if there are that many.
  template <std::size_t N> void Copy(std::array<std::uint8_t, N> &Into) {
    const auto Part = Take(N);
    if (Part.size() == N)
      std::copy(Part.begin(), Part.end(), Into.begin());
  }
  /// A text of one length byte and that many UTF-8 bytes, at most MaxBytes long.
  std::string Text8(std::size_t MaxBytes) {
    const std::size_t Length = U8();
    if (Length > MaxBytes)
      fGood = false;
    const auto Part = Take(Length);
    std::string Text(reinterpret_cast<const char *>(Part.data()), Part.size());
    if (!IsValidUtf8(Text))
      fGood = false;
    return Text;
  }
  void Expect(std::span<const std::uint8_t> Bytes) {
    const auto Part = Take(Bytes.size());
    if (!fGood || !std::equal(Part.begin(), Part.end(), Bytes.begin()))
      fGood = false;
  }
  void ExpectZeros(std::size_t Count) {
    for (const auto Byte : Take(Count))
      if (Byte != 0)
        fGood = false;
  }
  void Fail() { fGood = false; }

private:
  std::span<const std::uint8_t> fBytes;
  std::size_t fPos = 0;
  bool fGood = true;
};

[[nodiscard]] bool IsZero(const TWireId &Id);
void WriteIdentity(TWriter &Out, const TWireIdentity &Identity);
[[nodiscard]] TWireProfile ReadProfile(TReader &In);
[[nodiscard]] TWireIdentity ReadIdentity(TReader &In);
/// A frame's header with room for the body, which the caller appends.
[[nodiscard]] TWriter FrameWriter(TFrameType Type, std::uint32_t BodyLength);
/// Writes the body length into a frame built with a placeholder of 0.
[[nodiscard]] TBytes Sealed(TWriter &Out);

template <typename T> std::optional<T> IfExact(TReader &In, T Value) {
  if (!In.AtEnd())
    return std::nullopt;
  return Value;
}

} // namespace TetherProtocol::Codec
