// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recording.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

// Converts between recording bytes and scene actions, which lie back to back with no header or
// count, so parsing runs until the stream is used up. Each entry keeps its offset and size in the
// bytes. One bad action discards the whole result: the exception carries its index, which equals
// the number of actions parsed before it, and its offset.
std::vector<TRecordedAction> ParseRecording(std::span<const std::uint8_t> Bytes) {
  std::vector<TRecordedAction> Actions;
  TPointerStream Stream(Bytes);
  while (Stream.Remaining() > 0) {
    TRecordedAction Entry;
    Entry.Offset = Stream.Position();
    try {
      TScene::ActionFromStream(Entry.Action, Stream);
    } catch (const std::exception &Error) {
      throw ERecordingError("action " + std::to_string(Actions.size()) + " at byte offset " +
                                std::to_string(Entry.Offset) + ": " + Error.what(),
                            Actions.size(), Entry.Offset);
    }
    Entry.Size = Stream.Position() - Entry.Offset;
    Actions.push_back(std::move(Entry));
  }
  return Actions;
}

std::vector<std::uint8_t> ReadRecordingFile(const std::filesystem::path &Path) {
  std::error_code Error;
  // With the error_code overload a missing path does not throw here; it falls through to the open
  // below, which reports the reason.
  if (std::filesystem::is_directory(Path, Error))
    throw ERecordingError(Path.string() + " is a directory, not a recording", 0, 0);
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw ERecordingError("cannot open " + Path.string() + ": " + std::strerror(errno), 0, 0);
  std::vector<std::uint8_t> Bytes{std::istreambuf_iterator<char>(In), {}};
  if (In.bad())
    throw ERecordingError("cannot read " + Path.string() + ": " + std::strerror(errno), 0, 0);
  return Bytes;
}

std::vector<std::uint8_t> EncodeRecording(std::span<const TSceneAction> Actions) {
  TMemoryStream Stream;
  for (const auto &Action : Actions)
    TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}
