// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-render as a user runs it: a good recording gives the picture, a bad one an error
// naming the action and nothing written.
#include "ToolProcess.h"
#include "recording/Recording.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

using enum TSceneActionType;

class RenderTool : public ::testing::Test {
protected:
  QString Path(const char *Name) const { return Dir.filePath(Name); }
  QString Write(const char *Name, const std::vector<std::uint8_t> &Bytes) const {
    return WriteTestFile(Dir, Name, Bytes);
  }
  static TToolResult Render(const QStringList &Arguments) { return RunTool(TOLVANE_RENDER, Arguments); }

  QTemporaryDir Dir;
  // Blue background, a red horizontal stroke of width 9 across the middle.
  std::vector<std::uint8_t> Drawing = EncodeRecording(std::vector<TSceneAction>{
      {saBackColor, 0xFF0000FF, {}, 0},
      {saStrokeColor, 0xFFFF0000, {}, 0},
      {saPenWidth, 9, {}, 0},
      {saFreehand, 0, {{0.1F, 0.5F}, {0.9F, 0.5F}}, 2}});
};

TEST_F(RenderTool, RendersARecordingToAPng) {
  const QString Out = Path("out.png");
  const auto Result = Render({Write("good.rec", Drawing), "--size", "200x100", "-o", Out});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const QImage Image(Out);
  ASSERT_EQ(Image.size(), QSize(200, 100));
  EXPECT_EQ(Image.pixel(100, 50), 0xFFFF0000U);
  EXPECT_EQ(Image.pixel(100, 10), 0xFF0000FFU);
  EXPECT_EQ(Image.pixel(100, 53), 0xFFFF0000U); // width 9 reaches 4.5 px either side of y = 50
  EXPECT_EQ(Image.pixel(100, 56), 0xFF0000FFU);
}

// plain-actions.rec holds only the seven kinds and kinds 7 to 255 (make-plain-actions.py
// says which cases); plain-actions.png is its picture as tolvane-render drew it before
// strokes had widths. Every pixel must be the same.
TEST_F(RenderTool, APlainRecordingRendersAsBeforeStrokesHadWidths) {
  const QString Out = Path("plain.png");
  const auto Result = Render({TOLVANE_TEST_DATA "/plain-actions.rec", "--size", "640x431", "-o", Out});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const QImage Before = QImage(TOLVANE_TEST_DATA "/plain-actions.png").convertToFormat(QImage::Format_ARGB32);
  const QImage Now = QImage(Out).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(Now.size(), Before.size());
  int Differing = 0;
  for (int Y = 0; Y < Now.height(); ++Y)
    for (int X = 0; X < Now.width(); ++X)
      Differing += Now.pixel(X, Y) != Before.pixel(X, Y) ? 1 : 0;
  EXPECT_EQ(Differing, 0);
}

// The rows a vertical cut through column X finds in the pen's colour, mostly.
int InkedRows(const QImage &Image, int X) {
  int Rows = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    Rows += qRed(Image.pixel(X, Y)) > 128 ? 1 : 0;
  return Rows;
}

TEST_F(RenderTool, AStrokesWidthsGoFromThinToThickAndATapIsADot) {
  // Pen 24 on 400x100: from 0.15 of it (3.6 px) at the left to all of it at the right.
  std::vector<TPointF> Points;
  std::vector<float> Widths;
  for (int idx = 0; idx <= 40; ++idx) {
    Points.push_back({0.05F + 0.9F * static_cast<float>(idx) / 40, 0.5F});
    Widths.push_back(0.15F + 0.85F * static_cast<float>(idx) / 40);
  }
  TSceneAction Pressure{saFreehand, 0, Points, static_cast<std::uint32_t>(Points.size()), Widths};
  // A tap, as a client sends it: a quarter-pixel stroke.
  TSceneAction Tap{saFreehand, 0, {{0.5F, 0.2F}, {0.5F + 0.25F / 400, 0.2F}}, 2};
  const QString Out = Path("widths.png");
  const auto Result = Render({Write("widths.rec", EncodeRecording(std::vector<TSceneAction>{
                                                      {saBackColor, 0xFF000000, {}, 0},
                                                      {saStrokeColor, 0xFFFF0000, {}, 0},
                                                      {saPenWidth, 24, {}, 0},
                                                      Pressure,
                                                      {saPenWidth, 12, {}, 0},
                                                      Tap})),
                              "--size", "400x100", "-o", Out});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const QImage Image(Out);
  const int Thin = InkedRows(Image, 40);   // 0.1 of the way: about 5.6 px
  const int Middle = InkedRows(Image, 220); // past halfway, clear of the dot: about 14 px
  const int Thick = InkedRows(Image, 356); // the end: 24 px
  EXPECT_GE(Thin, 4);
  EXPECT_LE(Thin, 7);
  EXPECT_GE(Thick, 22);
  EXPECT_LE(Thick, 25);
  EXPECT_LT(Thin, Middle);
  EXPECT_LT(Middle, Thick);
  // The dot: about 12 px across, both ways, around (200, 20).
  int Across = 0;
  for (int X = 180; X < 220; ++X)
    Across += qRed(Image.pixel(X, 20)) > 128 ? 1 : 0;
  EXPECT_GE(Across, 11);
  EXPECT_LE(Across, 14);
  EXPECT_GT(qRed(Image.pixel(200, 14)), 128);
  EXPECT_LT(qRed(Image.pixel(200, 10)), 128);
}

TEST_F(RenderTool, DefaultsToTheDesktopSurfaceSize) {
  const QString Out = Path("default.png");
  ASSERT_EQ(Render({Write("good.rec", Drawing), "-o", Out}).ExitCode, 0);
  EXPECT_EQ(QImage(Out).size(), QSize(640, 431));
}

TEST_F(RenderTool, RejectsBadInputWithoutWritingAFile) {
  auto Truncated = Drawing;
  Truncated.resize(Truncated.size() - 4);
  const QString Out = Path("never.png");
  const TToolCase Cases[] = {
      {"truncated recording", {Write("cut.rec", Truncated), "-o", Out}, 3, "action 3 at byte offset 36"},
      {"missing file", {Path("absent.rec"), "-o", Out}, 3, "cannot open"},
      {"bad size", {Write("good.rec", Drawing), "--size", "0x10", "-o", Out}, 2, "--size"},
      {"no output", {Write("good.rec", Drawing)}, 2, "no output"},
      {"unknown option", {"--colour", "red"}, 2, "unknown option --colour"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Result = Render(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode);
    EXPECT_NE(Result.Err.find(Case.Says), std::string::npos) << Result.Err;
    EXPECT_FALSE(QFile::exists(Out));
  }
}

TEST_F(RenderTool, HelpExplainsUsage) {
  const auto Result = Render({"--help"});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_NE(Result.Out.find("Usage: tolvane-render RECORDING"), std::string::npos);
}

} // namespace
