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
