// SPDX-License-Identifier: GPL-3.0-or-later
// Seekable byte streams: the abstract TStream, a growable TMemoryStream and a read-only
// TPointerStream over borrowed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// A seekable byte stream. Read and Write return the number of bytes moved, which may be
/// fewer than asked at the end of a stream.
class TStream {
public:
  virtual ~TStream() = default;

  virtual std::int64_t Read(void *Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void *Buffer, std::int64_t Count) = 0;

  [[nodiscard]] virtual std::int64_t Position() const = 0;
  /// Positions past the end are allowed; reads there return 0 bytes.
  virtual void SetPosition(std::int64_t Value) = 0;
  [[nodiscard]] virtual std::int64_t Size() const = 0;

  /// Bytes between the position and the end (0 when positioned past it).
  [[nodiscard]] std::int64_t Remaining() const;
  /// Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void *Buffer, std::int64_t Count);
  /// Writes exactly Count bytes or raises EWriteError.
  void WriteBuffer(const void *Buffer, std::int64_t Count);
};

/// A stream over a growable block of memory it owns.
class TMemoryStream final : public TStream {
public:
  TMemoryStream() = default;
  /// Adopts Bytes as the stream's contents, positioned at 0.
  explicit TMemoryStream(std::vector<std::uint8_t> Bytes);

  std::int64_t Read(void *Buffer, std::int64_t Count) override;
  std::int64_t Write(const void *Buffer, std::int64_t Count) override;
  [[nodiscard]] std::int64_t Position() const override { return fPosition; }
  void SetPosition(std::int64_t Value) override;
  [[nodiscard]] std::int64_t Size() const override;

  void SetSize(std::int64_t Value);
  void Clear();
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return fBytes; }
  /// Hands the contents over, leaving the stream empty.
  [[nodiscard]] std::vector<std::uint8_t> TakeBytes();

private:
  std::vector<std::uint8_t> fBytes;
  std::int64_t fPosition = 0;
};

/// A read-only stream over bytes it does not own; they must outlive the stream.
class TPointerStream final : public TStream {
public:
  explicit TPointerStream(std::span<const std::uint8_t> Bytes) : fBytes(Bytes) {}

  std::int64_t Read(void *Buffer, std::int64_t Count) override;
  /// Always raises EWriteError: the bytes are borrowed.
  std::int64_t Write(const void *Buffer, std::int64_t Count) override;
  [[nodiscard]] std::int64_t Position() const override { return fPosition; }
  void SetPosition(std::int64_t Value) override;
  [[nodiscard]] std::int64_t Size() const override;

private:
  std::span<const std::uint8_t> fBytes;
  std::int64_t fPosition = 0;
};
