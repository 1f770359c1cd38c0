// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recording.h"

#include "rtl/RegularFile.h"

// Converts between a recording's bytes and its scene actions. No count or separator stands between
// actions, so ParseRecording finds where one starts only by decoding the one before it, and empty
// input gives no actions. ReadRecordingFile supplies the bytes and reports its failures with the
// same exception type.
std::vector<TRecordedAction> ParseRecording(std::span<const std::uint8_t> Bytes) {
  std::vector<TRecordedAction> Actions;
  TPointerStream Stream(Bytes);
  while (Stream.Remaining() > 0) {
    TRecordedAction Entry;
    Entry.Offset = Stream.Position();
    try {
      TScene::ActionFromStream(Entry.Action, Stream);
    } catch (const std::exception &Error) {
      // An action is appended only after it decoded, so the size is the failing one's index: after
      // two good actions it says "action 2".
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
  TFileRead Read = ReadRegularFile(Path, cMaxRecordingBytes);
  if (!Read.Error.empty())
    throw ERecordingError((Read.Opened ? "cannot read " : "cannot open ") + Path.string() + ": " + Read.Error, 0, 0);
  return std::move(Read.Bytes);
}

std::vector<std::uint8_t> EncodeRecording(std::span<const TSceneAction> Actions) {
  TMemoryStream Stream;
  for (const auto &Action : Actions)
    TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}
