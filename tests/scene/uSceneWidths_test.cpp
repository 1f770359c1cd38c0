// SPDX-License-Identifier: GPL-3.0-or-later
// A stroke's widths: their bytes after the stroke, what a reader leaves alone, how they are
// kept and how the width varies along the stroke when it is drawn.
#include "RecordingCanvas.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;
using enum TSceneActionType;

Bytes Concat(Bytes A, const Bytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes Header(std::uint32_t Kind, std::uint32_t Data, std::uint32_t Count) {
  Bytes Out;
  for (const std::uint32_t Value : {Kind, Data, Count})
    for (int Shift = 0; Shift < 32; Shift += 8)
      Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
  return Out;
}

Bytes Floats(std::initializer_list<float> Values) {
  Bytes Out;
  for (const float Value : Values) {
    const auto Bits = std::bit_cast<std::uint32_t>(Value);
    for (int Shift = 0; Shift < 32; Shift += 8)
      Out.push_back(static_cast<std::uint8_t>(Bits >> Shift));
  }
  return Out;
}

const TSceneAction Three = WidthStroke({{0.1F, 0.5F}, {0.5F, 0.5F}, {0.9F, 0.5F}}, {0.25F, 0.5F, 1.0F});

TEST(SceneWidths, FollowTheStrokeTwoToAPointAndComeBackWithIt) {
  const Bytes Plain = Encode(Stroke({{0.1F, 0.5F}, {0.5F, 0.5F}, {0.9F, 0.5F}}));
  // Three widths in two point slots, the last Y zero; kind field 07 'P' 'W' '1', data 3.
  const Bytes Expected = Concat(Concat(Plain, Header(0x31575007, 3, 2)), Floats({0.25F, 0.5F, 1.0F, 0.0F}));
  ASSERT_EQ(Encode(Three), Expected);
  EXPECT_EQ(TScene::EncodedSize(Three), static_cast<std::int64_t>(Expected.size()));
  const auto Tag = Expected.begin() + static_cast<std::ptrdiff_t>(Plain.size());
  EXPECT_EQ(Bytes(Tag, Tag + 4), (Bytes{0x07, 'P', 'W', '1'}));

  TMemoryStream Stream{Bytes(Expected)};
  TSceneAction Decoded;
  TScene::ActionFromStream(Decoded, Stream);
  EXPECT_EQ(Stream.Remaining(), 0);
  EXPECT_EQ(Decoded.PointCount, 3U);
  EXPECT_EQ(Decoded.Widths, Three.Widths);

  // Widths that do not fit the stroke are not written: it goes as a plain stroke.
  TSceneAction Misfit = Three;
  Misfit.Widths.pop_back();
  EXPECT_EQ(Encode(Misfit), Plain);
  EXPECT_EQ(TScene::EncodedSize(Misfit), static_cast<std::int64_t>(Plain.size()));
}

// What follows a stroke and is not exactly its widths stays in the stream, for the reader to
// take as the next action, as a reader that knows nothing of widths does.
TEST(SceneWidths, BytesThatAreNotExactlyTheStrokesWidthsAreLeftForTheNextAction) {
  const Bytes Plain = Encode(Stroke({{0.1F, 0.5F}, {0.5F, 0.5F}, {0.9F, 0.5F}}));
  const Bytes Slots = Floats({0.25F, 0.5F, 1.0F, 0.0F});
  const struct {
    const char *Name;
    Bytes After;
  } Cases[] = {
      {"a plain kind 7 that looks like widths", Concat(Header(7, 3, 2), Slots)},
      {"another version", Concat(Header(0x32575007, 3, 2), Slots)},
      {"widths of another point count", Concat(Header(0x31575007, 4, 2), Slots)},
      {"too few slots", Concat(Header(0x31575007, 3, 1), Floats({0.25F, 0.5F}))},
      {"cut short", Concat(Header(0x31575007, 3, 2), Floats({0.25F, 0.5F}))},
      {"a header cut short", Bytes{0x07, 'P', 'W'}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemoryStream Stream{Concat(Plain, Case.After)};
    TSceneAction Decoded;
    TScene::ActionFromStream(Decoded, Stream);
    EXPECT_TRUE(Decoded.Widths.empty());
    EXPECT_EQ(Stream.Position(), static_cast<std::int64_t>(Plain.size()));
  }
  // Widths after anything but a freehand stroke are an action of their own.
  TMemoryStream Stream{Concat(Encode(MakeAction(saPenWidth, 3)), Concat(Header(0x31575007, 0, 0), {}))};
  TSceneAction Decoded;
  TScene::ActionFromStream(Decoded, Stream);
  EXPECT_EQ(Stream.Position(), 12);
  TScene::ActionFromStream(Decoded, Stream);
  EXPECT_EQ(Decoded.Action, static_cast<TSceneActionType>(7));
}

TEST(SceneWidths, AreKeptWithTheStrokeAndBuiltPointByPoint) {
  TScene Scene;
  Scene.AddAction(Three);
  ASSERT_EQ(Scene.Actions().back().Widths, Three.Widths);
  // Only a stroke has widths, and only one for each point.
  TSceneAction Pen = MakeAction(saPenWidth, 4);
  Pen.Widths = {1.0F};
  Scene.AddAction(Pen);
  EXPECT_TRUE(Scene.Actions().back().Widths.empty());

  RecordingCanvas Canvas(200, 100);
  Scene.Render(Canvas, {0, 0, 200, 100});
  Scene.BeginNewAction(saFreehand, 10, 10);
  Scene.UpdateAction(20, 10);
  Scene.UpdateAction(30, 10, 0.5F); // the points before had the pen's width
  Scene.UpdateAction(40, 10);
  EXPECT_EQ(Scene.ActionInProgress().Widths, (std::vector<float>{1.0F, 1.0F, 0.5F, 1.0F}));
  Scene.EndAction();
  EXPECT_EQ(Scene.Actions().back().Widths, (std::vector<float>{1.0F, 1.0F, 0.5F, 1.0F}));
  Scene.BeginNewAction(saFreehand, 10, 10, 0.25F);
  EXPECT_EQ(Scene.ActionInProgress().Widths, (std::vector<float>{0.25F}));
  Scene.CancelAction();
  Scene.BeginNewAction(saFreehand, 10, 10);
  EXPECT_TRUE(Scene.ActionInProgress().Widths.empty());
}

TEST(SceneWidths, TheWidthStepsSmoothlyAlongTheStrokeAndThePenIsLeftAsItWas) {
  TScene Scene;
  Scene.AddAction(MakeAction(saPenWidth, 20));
  Scene.AddAction(WidthStroke({{0.0F, 0.5F}, {0.5F, 0.5F}, {1.0F, 0.5F}}, {0.1F, 0.1F, 1.0F}));
  Scene.AddAction(Stroke({{0.0F, 0.1F}, {1.0F, 0.1F}}));
  RecordingCanvas Canvas(200, 100);
  Scene.Render(Canvas, {0, 0, 200, 100});
  ASSERT_GE(Canvas.Lines.size(), 4U);
  // The thin half is one segment at 2 px; the other, 100 px long, grows from 2 to 20 in
  // pieces no shorter than the pen is wide: 6 of them, ending where the stroke ends.
  EXPECT_FLOAT_EQ(Canvas.Lines[0].Pen.Thickness, 2.0F);
  const std::size_t Last = Canvas.Lines.size() - 2;
  EXPECT_EQ(Last, 6U);
  float Previous = 2.0F;
  for (std::size_t idx = 1; idx <= Last; ++idx) {
    EXPECT_GT(Canvas.Lines[idx].Pen.Thickness, Previous);
    Previous = Canvas.Lines[idx].Pen.Thickness;
    EXPECT_FLOAT_EQ(Canvas.Lines[idx].From.X, Canvas.Lines[idx - 1].To.X); // pieces join up
  }
  EXPECT_GT(Previous, 17.0F);
  EXPECT_FLOAT_EQ(Canvas.Lines[Last].To.X, 200.0F);
  // The plain stroke after it has the pen's own width.
  EXPECT_FLOAT_EQ(Canvas.Lines.back().Pen.Thickness, 20.0F);
}

// Widths that swing from nothing to all of a wide pen on every segment cost no more pieces
// than the pen leaves room for: each piece costs about (its length + the pen) x the pen.
TEST(SceneWidths, AWidePensSwingsAreNeverCutIntoPiecesShorterThanThePen) {
  TScene Scene;
  Scene.AddAction(MakeAction(saStrokeColor, 0x80FF0000)); // translucent: drawn, not one fill
  Scene.AddAction(MakeAction(saPenWidth, 400));
  Scene.AddAction(WidthStroke({{0.1F, 0.5F}, {0.15F, 0.5F}, {0.2F, 0.5F}, {0.9F, 0.5F}}, {0.0F, 1.0F, 0.0F, 1.0F}));
  RecordingCanvas Canvas(1000, 1000);
  Scene.Render(Canvas, {0, 0, 1000, 1000});
  // Two 50 px segments in one piece each; the 700 px one in 1 + 700 / 400 = 2.
  EXPECT_EQ(Canvas.Lines.size(), 4U);
}

TEST(SceneWidths, BadWidthsDrawAsThePensWidthOrWithinIt) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  const struct {
    const char *Name;
    float Width;
    float Drawn;
  } Cases[] = {{"not a number is the pen's", NaN, 8.0F}, {"above one is the pen's", 3.0F, 8.0F},
               {"infinite is the pen's", Inf, 8.0F}, {"below zero is a hairline", -2.0F, 0.0F},
               {"minus infinity is a hairline", -Inf, 0.0F}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    Scene.AddAction(MakeAction(saPenWidth, 8));
    Scene.AddAction(WidthStroke({{0.1F, 0.5F}, {0.9F, 0.5F}}, {Case.Width, Case.Width}));
    RecordingCanvas Canvas(100, 100);
    Scene.Render(Canvas, {0, 0, 100, 100});
    ASSERT_EQ(Canvas.Lines.size(), 1U);
    EXPECT_FLOAT_EQ(Canvas.Lines[0].Pen.Thickness, Case.Drawn);
  }
}

// A wide opaque pen whose thinnest width still covers the canvas is one fill, as a plain
// stroke's; one that thins below that is drawn.
TEST(SceneWidths, AStrokeCoversTheCanvasOnlyWhenItsThinnestWidthDoes) {
  for (const float Thinnest : {1.0F, 0.9F, 0.05F}) {
    SCOPED_TRACE(Thinnest);
    TScene Scene;
    Scene.AddAction(MakeAction(saStrokeColor, 0xFFFF0000));
    Scene.AddAction(MakeAction(saPenWidth, 1000));
    Scene.AddAction(WidthStroke({{0.2F, 0.5F}, {0.8F, 0.5F}}, {1.0F, Thinnest}));
    RecordingCanvas Canvas(100, 100);
    Scene.Render(Canvas, {0, 0, 100, 100});
    const bool Filled = Canvas.Clears.size() == 2 && Canvas.Lines.empty();
    EXPECT_EQ(Filled, Thinnest * 1000 > 160) << Canvas.Clears.size() << " clears, " << Canvas.Lines.size() << " lines";
  }
}

} // namespace
