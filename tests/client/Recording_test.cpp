// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings: parse back what was encoded, name the failing action and its offset, and read
// only regular files of a sane size.
#include "recording/Recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using enum TSceneActionType;

std::vector<TSceneAction> Sample() {
  TSceneAction Colour{saStrokeColor, 0xFF0000FF, {}, 0};
  TSceneAction Line{saFreehand, 0, {{0.1F, 0.2F}, {0.3F, 0.4F}}, 2};
  TSceneAction Undo{saUndo, 0, {}, 0};
  return {Colour, Line, Undo};
}

TEST(Recording, ParsesWhatWasEncodedWithOffsets) {
  const auto Bytes = EncodeRecording(Sample());
  const auto Parsed = ParseRecording(Bytes);
  ASSERT_EQ(Parsed.size(), 3U);
  EXPECT_EQ(Parsed[1].Action.Points, Sample()[1].Points);
  EXPECT_EQ(Parsed[0].Offset, 0);
  EXPECT_EQ(Parsed[1].Offset, 12);
  EXPECT_EQ(Parsed[1].Size, 28);
  EXPECT_EQ(Parsed[2].Offset, 40);
  EXPECT_TRUE(ParseRecording({}).empty());
}

TEST(Recording, NamesTheMalformedActionAndItsOffset) {
  const auto Good = EncodeRecording(Sample());
  const struct {
    const char *Name;
    std::size_t Cut; // bytes dropped from the end
    std::size_t Index;
    std::int64_t Offset;
  } Cases[] = {
      {"last header cut", 1, 2, 40},
      {"points cut", 13, 1, 12},
      {"second header cut", 25, 1, 12},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<std::uint8_t> Bytes(Good.begin(), Good.end() - static_cast<long>(Case.Cut));
    try {
      (void)ParseRecording(Bytes);
      ADD_FAILURE() << "accepted";
    } catch (const ERecordingError &Error) {
      EXPECT_EQ(Error.Index(), Case.Index);
      EXPECT_EQ(Error.Offset(), Case.Offset);
      EXPECT_NE(std::string(Error.what()).find("byte offset " + std::to_string(Case.Offset)),
                std::string::npos);
    }
  }
}

// What a recording's path may be instead of a recording: each is refused with a reason,
// at once (a FIFO with no writer is never waited on, a huge file never read).
TEST(Recording, OnlyARegularFileOfASaneSizeIsRead) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("recording_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const auto Good = EncodeRecording(Sample());
  std::ofstream(Dir / "good.rec", std::ios::binary).write(reinterpret_cast<const char *>(Good.data()), static_cast<std::streamsize>(Good.size()));
  ASSERT_EQ(::mkfifo((Dir / "fifo.rec").c_str(), 0600), 0);
  std::ofstream(Dir / "huge.rec").close();
  std::filesystem::resize_file(Dir / "huge.rec", 1ULL << 30); // 1 GiB, sparse
  std::filesystem::create_directory(Dir / "folder.rec");
  const struct {
    const char *Name;
    const char *Error; // a part of the words; null: read
  } Cases[] = {
      {"good.rec", nullptr},
      {"fifo.rec", "not a regular file"},
      {"huge.rec", "is 1073741824 bytes, more than the 67108864"},
      {"folder.rec", "a folder"},
      {"absent.rec", "cannot open"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      EXPECT_EQ(ReadRecordingFile(Dir / Case.Name), Good);
      EXPECT_EQ(Case.Error, nullptr) << "read";
    } catch (const ERecordingError &Error) {
      ASSERT_NE(Case.Error, nullptr) << Error.what();
      EXPECT_NE(std::string(Error.what()).find(Case.Error), std::string::npos) << Error.what();
      EXPECT_NE(std::string(Error.what()).find(Case.Name), std::string::npos) << "names the file";
    }
  }
  std::filesystem::remove_all(Dir);
}

} // namespace
