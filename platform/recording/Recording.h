// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings: scene action streams stored back to back, exactly as they travel in
// "SceneUpdate" resources. See docs/recording.md.
#pragma once

#include "scene/uScene.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

/// A recording that could not be read, with where it went wrong.
class ERecordingError : public std::runtime_error {
public:
  ERecordingError(const std::string &Message, std::size_t Index, std::int64_t Offset)
      : std::runtime_error(Message), fIndex(Index), fOffset(Offset) {}
  /// Zero-based index of the action that failed (the count read so far).
  [[nodiscard]] std::size_t Index() const { return fIndex; }
  /// Byte offset in the recording where that action starts.
  [[nodiscard]] std::int64_t Offset() const { return fOffset; }

private:
  std::size_t fIndex;
  std::int64_t fOffset;
};

/// One action of a recording and the bytes it was read from.
struct TRecordedAction {
  TSceneAction Action;
  std::int64_t Offset = 0; ///< where the action starts in the recording
  std::int64_t Size = 0;   ///< its encoded length, 12 + 8 * points
};

/// Decodes every action of a recording; a malformed one raises ERecordingError naming it.
[[nodiscard]] std::vector<TRecordedAction> ParseRecording(std::span<const std::uint8_t> Bytes);

/// The largest recording read: a whole board (1,000,000 actions holding 4,000,000 points) is
/// at most 44,000,012 bytes.
inline constexpr std::uint64_t cMaxRecordingBytes = 64 * 1024 * 1024;

/// Reads a whole file; raises ERecordingError (index 0, offset 0) when it cannot be read, is
/// not a regular file (a FIFO is never waited on) or is larger than cMaxRecordingBytes,
/// checked before a byte of it is read.
[[nodiscard]] std::vector<std::uint8_t> ReadRecordingFile(const std::filesystem::path &Path);

/// Encodes actions back to back: the inverse of ParseRecording.
[[nodiscard]] std::vector<std::uint8_t> EncodeRecording(std::span<const TSceneAction> Actions);
