// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings: parse back what was encoded, and name the failing action and its offset.
#include "recording/Recording.h"

#include <gtest/gtest.h>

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

} // namespace
