// SPDX-License-Identifier: GPL-3.0-or-later
// The scene action stream: byte vectors, round trips, and the rejection of short or hostile
// streams before the caller's record is touched.
#include "SceneTestSupport.h"

#include "rtl/Errors.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;
using enum TSceneActionType;

// The stream is given its own copy of the bytes, so a case's wire data can be used again. An error
// from ActionFromStream leaves through here, and no half-read record is returned.
TSceneAction Decode(const Bytes &Input) {
  TMemoryStream Stream{Bytes(Input)};
  TSceneAction Action;
  TScene::ActionFromStream(Action, Stream);
  return Action;
}

// The decoded data has a field of its own because the wire carries just four bytes of it.
// 0xFF0000FF goes out as FF 00 00 FF and comes back with its top bit spread upwards, as
// 0xFFFFFFFFFF0000FF.
struct CodecCase {
  const char *Name;
  TSceneAction Action;
  Bytes Wire;
  std::uint64_t DecodedData; // Data after a round trip (sign-extended low 32 bits)
};

// The bytes are written out by hand, low byte first: the kind in one byte, three zero bytes, four
// of data, four of point count, then X and Y of each point as 32-bit floats. Two points take 12 +
// 2 * 8 = 28 bytes, and 0.25 is sent as 00 00 80 3E.
std::vector<CodecCase> CodecCases() {
  return {
      {"empty action is 12 bytes", MakeAction(saBackColor), Bytes(12, 0), 0},
      {"stroke colour bytes are blue green red alpha", MakeAction(saStrokeColor, 0xFF0000FF),
       {0x03, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0},
       0xFFFFFFFFFF0000FFULL},
      {"freehand stroke of two points",
       Stroke({{0.25F, 0.5F}, {0.75F, 1.0F}}),
       {0x01, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00,
        0x3F, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x80, 0x3F},
       0},
      {"data of 2^32 + 5 sends 5", MakeAction(saPenWidth, (1ULL << 32) + 5),
       {0x06, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0},
       5},
      {"data of all ones decodes to all 64 bits set", MakeAction(saBackColor, 0xFFFFFFFF),
       {0x00, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
       0xFFFFFFFFFFFFFFFFULL},
      {"unknown kind 200 passes through", MakeAction(static_cast<TSceneActionType>(200), 7),
       {200, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0},
       7},
  };
}

// Each direction is checked against the same fixed bytes, so an error made alike in writing and
// reading can't cancel out as it could in a round trip.
TEST(SceneCodec, EncodesAndDecodesTheWireBytes) {
  for (const auto &Case : CodecCases()) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Encode(Case.Action), Case.Wire);
    const TSceneAction Decoded = Decode(Case.Wire);
    EXPECT_EQ(Decoded.Action, Case.Action.Action);
    EXPECT_EQ(Decoded.Data, Case.DecodedData);
    EXPECT_EQ(Decoded.PointCount, Case.Action.PointCount);
    EXPECT_EQ(Decoded.Points, Case.Action.Points);
  }
}

// The second byte is 1, so a kind read from more than one byte would be 0x0107, or 263, instead of
// 7.
TEST(SceneCodec, KindTakesOnlyTheLowestByte) {
  EXPECT_EQ(Decode({0x07, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Action,
            static_cast<TSceneActionType>(7));
}

TEST(SceneCodec, ReadsAtTheCurrentPositionAndReplacesOldPoints) {
  TMemoryStream Stream;
  TScene::ActionToStream(Stroke({{1, 2}, {3, 4}, {5, 6}}), Stream);
  // Where the second action starts: 12 + 3 * 8 = 36 bytes in.
  const std::int64_t Second = Stream.Position();
  TScene::ActionToStream(Stroke({{7, 8}}), Stream);

  TSceneAction Action;
  Stream.SetPosition(0);
  TScene::ActionFromStream(Action, Stream);
  EXPECT_EQ(Stream.Position(), Second);
  // The same record is read into again, so the three points of the first action must be replaced
  // by the one of the second, not added to.
  TScene::ActionFromStream(Action, Stream);
  EXPECT_EQ(Action.PointCount, 1U);
  EXPECT_EQ(Action.Points, (std::vector<TPointF>{{7, 8}}));
}

TEST(SceneCodec, RandomActionsRoundTrip) {
  // A fixed seed gives the same engine output on every run, so a round that fails can be run
  // again.
  std::mt19937 Random(20261215);
  std::uniform_real_distribution<float> Coordinate(-2.0F, 2.0F);
  for (int Round = 0; Round < 200; ++Round) {
    TSceneAction Original;
    // Cut to a byte, since the rest of a kind is lost on the wire and the comparison below would
    // fail.
    Original.Action = static_cast<TSceneActionType>(Random() & 0xFF);
    Original.Data = static_cast<std::uint32_t>(Random()) & 0x7FFFFFFF; // top bit clear: no sign extension
    // From 0 to 1999 points; the loop below must push exactly this many, or encoding would work
    // from a count that doesn't match.
    Original.PointCount = Random() % 2000;
    for (std::uint32_t i = 0; i < Original.PointCount; ++i)
      Original.Points.push_back({Coordinate(Random), Coordinate(Random)});

    const Bytes Wire = Encode(Original);
    ASSERT_EQ(Wire.size(), 12 + 8 * Original.PointCount);
    const TSceneAction Decoded = Decode(Wire);
    EXPECT_EQ(Decoded.Action, Original.Action);
    EXPECT_EQ(Decoded.Data, Original.Data);
    EXPECT_EQ(Decoded.Points, Original.Points);
  }
}

struct RejectCase {
  const char *Name;
  Bytes Wire;
  bool RangeError; // else a read error
};

// The kind of error turns on the announced count alone. Up to 2^31 - 1 points the stream is merely
// too short for them, a read error; from 2^31 on the count itself is out of range, however many
// bytes follow.
TEST(SceneCodec, RejectsShortAndHostileStreamsWithoutTouchingTheRecord) {
  const RejectCase Cases[] = {
      {"empty stream", {}, false},
      {"header cut short", {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}, false},
      {"one point announced, none sent", {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0}, false},
      {"two points announced, one and a half sent",
       {0x01, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       false},
      {"2^31 - 1 points in twelve bytes", {0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, false},
      {"2^31 points", {0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80}, true},
      {"2^32 - 1 points", {0x01, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Kind 6 and data 9 differ from the kind 1 and data 0 in the headers below, so a record
    // overwritten before the error was raised would show.
    TSceneAction Action = MakeAction(saPenWidth, 9, {{0.5F, 0.5F}});
    TMemoryStream Stream{Bytes(Case.Wire)};
    if (Case.RangeError)
      EXPECT_THROW(TScene::ActionFromStream(Action, Stream), ERangeError);
    else
      EXPECT_THROW(TScene::ActionFromStream(Action, Stream), EReadError);
    EXPECT_EQ(Action.Action, saPenWidth);
    EXPECT_EQ(Action.Data, 9U);
    EXPECT_EQ(Action.PointCount, 1U);
    EXPECT_EQ(Action.Points, (std::vector<TPointF>{{0.5F, 0.5F}}));
  }
}

TEST(SceneCodec, ErrorNamesTheOffsetAndTheShortfall) {
  TMemoryStream Stream{Bytes{0, 0, 0, 0, 0}};
  try {
    TSceneAction Action;
    TScene::ActionFromStream(Action, Stream);
    // Reached only if nothing was thrown. An exception of another type passes the handler and
    // fails the test as well.
    FAIL() << "a 5-byte stream was accepted";
  } catch (const EReadError &Error) {
    EXPECT_STREQ(Error.what(),
                 "scene action stream too short at offset 0: the header needs 12 bytes, 5 available");
  }
}

TEST(SceneCodec, EncodingARecordThatOverstatesItsPointsIsAnError) {
  TSceneAction Action = Stroke({{1, 1}});
  // One point is held but five are claimed; writing by the count would read past the end of the
  // vector.
  Action.PointCount = 5;
  TMemoryStream Stream;
  EXPECT_THROW(TScene::ActionToStream(Action, Stream), ERangeError);
}

} // namespace
