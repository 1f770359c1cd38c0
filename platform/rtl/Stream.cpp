// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stream.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Copies up to Count bytes from Bytes at Position into Buffer; returns how many moved.
std::int64_t ReadFrom(std::span<const std::uint8_t> Bytes, std::int64_t &Position, void *Buffer,
                      std::int64_t Count) {
  const auto Size = static_cast<std::int64_t>(Bytes.size());
  // Also catches a position past the end, where Size - Position would be negative and become a
  // huge length in memcpy.
  if (Count <= 0 || Position >= Size)
    return 0;
  // With 10 bytes, position 7 and a Count of 5, only 3 bytes move.
  const std::int64_t Moved = std::min(Count, Size - Position);
  std::memcpy(Buffer, Bytes.data() + Position, static_cast<std::size_t>(Moved));
  Position += Moved;
  return Moved;
}

// Sets no upper bound, because positions past the end are allowed.
void CheckPosition(std::int64_t Value) {
  if (Value < 0)
    throw ERangeError("stream position " + std::to_string(Value) + " is negative");
}

} // namespace

std::int64_t TStream::Remaining() const { return std::max<std::int64_t>(0, Size() - Position()); }

void TStream::ReadBuffer(void *Buffer, std::int64_t Count) {
  // Taken before Read, which advances the position even when it comes up short; the error then
  // names where the read began. The position is not put back after a failure.
  const std::int64_t Start = Position();
  if (Read(Buffer, Count) != Count)
    throw EReadError("stream read error: needed " + std::to_string(Count) + " bytes at offset " +
                     std::to_string(Start) + ", the stream holds " + std::to_string(Size()));
}

void TStream::WriteBuffer(const void *Buffer, std::int64_t Count) {
  if (Write(Buffer, Count) != Count)
    throw EWriteError("stream write error: " + std::to_string(Count) + " bytes refused");
}

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> Bytes) : fBytes(std::move(Bytes)) {}

std::int64_t TMemoryStream::Read(void *Buffer, std::int64_t Count) {
  return ReadFrom(fBytes, fPosition, Buffer, Count);
}

std::int64_t TMemoryStream::Write(const void *Buffer, std::int64_t Count) {
  if (Count <= 0)
    return 0;
  // Overwrites in place and grows only past the end. A gap left by seeking is filled with zeros:
  // size 4, position 6 and 2 bytes written give size 8, with bytes 4 and 5 zero.
  const std::int64_t End = fPosition + Count;
  // SetSize can pull the position back, but End lies beyond it here, so the copy below still
  // starts at the old position.
  if (End > Size())
    SetSize(End);
  std::memcpy(fBytes.data() + fPosition, Buffer, static_cast<std::size_t>(Count));
  fPosition = End;
  return Count;
}

void TMemoryStream::SetPosition(std::int64_t Value) {
  CheckPosition(Value);
  fPosition = Value;
}

std::int64_t TMemoryStream::Size() const { return static_cast<std::int64_t>(fBytes.size()); }

void TMemoryStream::SetSize(std::int64_t Value) {
  CheckPosition(Value);
  try {
    // If this throws, the contents and the position are unchanged.
    fBytes.resize(static_cast<std::size_t>(Value));
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory: a stream of " + std::to_string(Value) + " bytes");
  }
  // Shrinking brings a position beyond the new end back to that end; growing leaves one within the
  // new size alone.
  fPosition = std::min(fPosition, Value);
}

void TMemoryStream::Clear() {
  // Keeps the allocated capacity for the next writes, whereas TakeBytes gives the storage away.
  fBytes.clear();
  fPosition = 0;
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
  fPosition = 0;
  // Leaves a fresh empty vector behind, so the stream can be written again from offset 0.
  return std::exchange(fBytes, {});
}

std::int64_t TPointerStream::Read(void *Buffer, std::int64_t Count) {
  return ReadFrom(fBytes, fPosition, Buffer, Count);
}

// Raises whatever the count, so even a write of 0 bytes fails here, unlike in TMemoryStream.
std::int64_t TPointerStream::Write(const void *, std::int64_t) {
  throw EWriteError("stream write error: the stream is read-only");
}

void TPointerStream::SetPosition(std::int64_t Value) {
  CheckPosition(Value);
  fPosition = Value;
}

std::int64_t TPointerStream::Size() const { return static_cast<std::int64_t>(fBytes.size()); }
