// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-send as a user runs it, against test desktops on loopback: listing, sending,
// unpairing, picking by name, and each failure with its exit status.
#include "TestDesktop.h"
#include "ToolProcess.h"
#include "recording/Recording.h"
#include "recording/SampleDrawing.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace {

using enum TSceneActionType;

QString Host(const TTestDesktop &Desktop) { return "127.0.0.1:" + QString::number(Desktop.DiscoveryPort()); }

// A loopback UDP port that nothing listens on (it was free a moment ago).
QString UnusedHost() {
  QUdpSocket Socket;
  Socket.bind(QHostAddress::LocalHost, 0);
  return "127.0.0.1:" + QString::number(Socket.localPort());
}

class SendTool : public ::testing::Test {
protected:
  static TToolResult Send(QStringList Arguments) {
    Arguments << "--no-broadcast" << "--timeout" << "0.5" << "--quiet";
    return RunTool(TOLVANE_SEND, Arguments);
  }
  QString Write(const char *Name, const std::vector<std::uint8_t> &Bytes) const {
    return WriteTestFile(Dir, Name, Bytes);
  }

  QTemporaryDir Dir;
  std::vector<TSceneAction> Drawing{{saStrokeColor, 0xFFFF0000, {}, 0},
                                    {saFreehand, 0, {{0.1F, 0.2F}, {0.3F, 0.4F}, {0.5F, 0.6F}}, 3},
                                    {saUndo, 0, {}, 0},
                                    {saPenWidth, 4, {}, 0}};
};

TEST_F(SendTool, ListsDesktopsByNameWithoutUnpairing) {
  TTestDesktop Desktop("Study PC");
  const auto Result = Send({"--list", "--host", Host(Desktop)});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Out.rfind("Study PC\t127.0.0.1:", 0), 0U) << Result.Out;
  WaitUntil([&] { return Desktop.ConnectCount() > 0; });
  WaitUntil([] { return false; }, std::chrono::milliseconds(200)); // let a stray unpair arrive
  EXPECT_EQ(Desktop.Unpairs, 0);
}

TEST_F(SendTool, SendsARecordingInOrderAndLeavesTheDrawing) {
  TTestDesktop Desktop("Study PC");
  const auto Result = Send({"--host", Host(Desktop), Write("drawing.rec", EncodeRecording(Drawing))});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  ASSERT_TRUE(WaitUntil([&] { return Desktop.Received().size() == Drawing.size(); }));
  for (std::size_t i = 0; i < Drawing.size(); ++i) {
    EXPECT_EQ(Desktop.Received()[i].Action, Drawing[i].Action);
    EXPECT_EQ(static_cast<std::uint32_t>(Desktop.Received()[i].Data), static_cast<std::uint32_t>(Drawing[i].Data));
    EXPECT_EQ(Desktop.Received()[i].Points, Drawing[i].Points);
  }
  EXPECT_EQ(Desktop.Unpairs, 0);
}

TEST_F(SendTool, SendsTheSampleDrawing) {
  TTestDesktop Desktop("Study PC");
  const auto Result = Send({"--host", Host(Desktop), "--demo"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_TRUE(WaitUntil([&] { return Desktop.Received().size() == SampleDrawing().size(); }));
}

TEST_F(SendTool, UnpairClearsTheDesktop) {
  TTestDesktop Desktop("Study PC");
  const auto Result = Send({"--host", Host(Desktop), "--unpair"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_TRUE(WaitUntil([&] { return Desktop.Unpairs == 1; }));
  EXPECT_TRUE(Desktop.Received().empty());
}

TEST_F(SendTool, PicksADesktopByName) {
  TTestDesktop Kitchen("Kitchen");
  TTestDesktop Study("Study");
  const QStringList Both{"--host", Host(Kitchen), "--host", Host(Study)};

  auto Ambiguous = Send(Both + QStringList{"--demo"});
  EXPECT_EQ(Ambiguous.ExitCode, 5);
  EXPECT_NE(Ambiguous.Err.find("Kitchen"), std::string::npos) << Ambiguous.Err;
  EXPECT_NE(Ambiguous.Err.find("Study"), std::string::npos) << Ambiguous.Err;

  EXPECT_EQ(Send(Both + QStringList{"--name", "Attic", "--demo"}).ExitCode, 5);

  const auto Picked = Send(Both + QStringList{"--name", "Study", Write("d.rec", EncodeRecording(Drawing))});
  ASSERT_EQ(Picked.ExitCode, 0) << Picked.Err;
  EXPECT_TRUE(WaitUntil([&] { return Study.Received().size() == Drawing.size(); }));
  EXPECT_TRUE(Kitchen.Received().empty());
}

TEST_F(SendTool, FailuresHaveTheirOwnExitStatus) {
  auto Truncated = EncodeRecording(Drawing);
  Truncated.resize(Truncated.size() - 2);
  const TToolCase Cases[] = {
      {"nothing to do", {}, 2, "nothing to do"},
      {"two modes", {"--list", "--demo"}, 2, "only one of"},
      {"bad timeout", {"--list", "--timeout", "-1"}, 2, "--timeout"},
      {"missing recording", {Dir.filePath("absent.rec")}, 3, "cannot open"},
      {"malformed recording", {Write("cut.rec", Truncated)}, 3, "action 3 at byte offset 60"},
      {"no desktop answers", {"--list", "--host", UnusedHost()}, 4, "no Tolvane desktop answered"},
      {"no desktop to send to", {"--demo", "--host", UnusedHost(), "--tcp-port", QString::number(UnusedTcpPort())}, 4,
       "no Tolvane desktop answered"},
      {"TCP port out of range", {"--demo", "--tcp-port", "65536"}, 2, "--tcp-port needs a port number"},
      {"TCP port with a list", {"--list", "--tcp-port", "47801"}, 2, "--tcp-port does not go with --list"},
      {"code not six digits", {"--demo", "--code", "12ab56"}, 2, "--code needs the six digits"},
      {"code with a list", {"--list", "--code", "123456"}, 2, "--code goes with"},
      {"forget a desktop never admitted", {"--forget", "Nowhere"}, 10, "no desktop called \"Nowhere\""},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Result = Send(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode);
    EXPECT_NE(Result.Err.find(Case.Says), std::string::npos) << Result.Err;
  }
}

// A flood on a desktop's discovery port can starve its replies while its TCP port still
// takes sessions: given the address, the tool reaches it there and hears its name; a list
// only probes.
TEST_F(SendTool, AGivenHostWhoseDiscoveryIsSilentIsReachedOverTcp) {
  TTestDesktop Desktop("Study PC");
  const TDeafDiscovery Deaf;
  const QStringList Silent{"--host", "127.0.0.1", "--port", QString::number(Deaf.Port())};
  const QStringList Tcp{"--tcp-port", QString::number(Desktop.TcpPort())};
  const QString Recording = Write("drawing.rec", EncodeRecording(Drawing));
  const struct {
    const char *What;
    QStringList Arguments;
    int ExitCode;
    const char *Says; ///< a piece of its standard error
    std::size_t Drawn;
    int Unpairs; ///< in all, after this case
  } Cases[] = {
      {"a recording", Tcp + QStringList{Recording}, 0, "", Drawing.size(), 0},
      {"picked by the name it announces", Tcp + QStringList{"--name", "Study PC", Recording}, 0, "", Drawing.size(), 0},
      {"another name", Tcp + QStringList{"--name", "Attic", "--demo"}, 5,
       "no desktop is called \"Attic\"; found:\n  Study PC (127.0.0.1:", 0, 0},
      {"a list", {"--list"}, 4, "no Tolvane desktop answered within 500 ms\n", 0, 0},
      {"an unpair", Tcp + QStringList{"--unpair"}, 0, "", 0, 1},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Desktop.ClearReceived();
    const auto Result = Send(Silent + Case.Arguments);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Says), std::string::npos) << Result.Err;
    if (Case.Drawn > 0) {
      ASSERT_TRUE(WaitUntil([&] { return Desktop.Received().size() == Case.Drawn; })) << Desktop.Received().size();
      for (std::size_t i = 0; i < Case.Drawn; ++i)
        EXPECT_EQ(Desktop.Received()[i].Action, Drawing[i].Action) << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return Desktop.Unpairs == Case.Unpairs; })) << Desktop.Unpairs;
    EXPECT_TRUE(Deaf.Probed()) << "discovery was not tried first";
  }
  EXPECT_TRUE(Desktop.Received().empty()) << "an unpair or a list sent actions";
}

// Nothing that is a desktop answers at the host's TCP port either: the run ends as when
// no desktop answers discovery, with the same status and words, and it does end.
TEST_F(SendTool, AGivenHostWithNoDesktopOnItsTcpPortIsNotFound) {
  const TDeafDiscovery Deaf;
  QTcpServer Mute; // takes the connection and never greets
  ASSERT_TRUE(Mute.listen(QHostAddress::LocalHost, 0));
  TTetheringManager Stranger(TTetheringSettings::Loopback()); // pairs, but draws nothing
  const struct {
    const char *What;
    std::uint16_t TcpPort;
  } Cases[] = {
      {"nothing listens", UnusedTcpPort()},
      {"a listener that never greets", Mute.serverPort()},
      {"a manager without a Tolvane profile", Stranger.TcpPort()},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const QString Port = QString::number(Case.TcpPort);
    const auto Result =
        Send({"--demo", "--host", "127.0.0.1", "--port", QString::number(Deaf.Port()), "--tcp-port", Port});
    EXPECT_EQ(Result.ExitCode, 4) << "-1 is a run that did not end: " << Result.Err;
    EXPECT_EQ(Result.Err, "tolvane-send: no Tolvane desktop answered within 500 ms, nor over TCP at 127.0.0.1:" +
                              Port.toStdString() + "\n");
  }
}

TEST_F(SendTool, ARefusalIsNamedAndEndsTheRun) {
  TTestDesktop Desktop("Study PC");
  Desktop.KeepAtMost(2); // as a desktop whose drawing is full
  const auto Result = Send({"--host", Host(Desktop), Write("drawing.rec", EncodeRecording(Drawing))});
  EXPECT_EQ(Result.ExitCode, 8);
  EXPECT_NE(Result.Err.find("refused action 2: the desktop's drawing is full"), std::string::npos) << Result.Err;
  EXPECT_EQ(Desktop.Received().size(), 2U);
}

TEST_F(SendTool, AnActionAppliedWhoseAnswerWasLostIsNotSentTwice) {
  TTestDesktop Desktop("Study PC");
  Desktop.DropConnectionsAt(2); // the second action is applied, its answer lost with the link
  const auto Result = Send({"--host", Host(Desktop), Write("drawing.rec", EncodeRecording(Drawing))});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const auto Received = Desktop.Received();
  ASSERT_EQ(Received.size(), Drawing.size());
  for (std::size_t i = 0; i < Drawing.size(); ++i)
    EXPECT_EQ(Received[i].Action, Drawing[i].Action) << i;
}

TEST_F(SendTool, HelpDocumentsTheExitStatusesAndVersionNeedsNoDisplay) {
  const auto Result = RunTool(TOLVANE_SEND, {"--help"});
  EXPECT_EQ(Result.ExitCode, 0);
  for (const char *Line : {"0  done", "3  the recording", "4  no desktop", "6  connection", "7  the desktop did not",
                           "8  the desktop refused", "9  the desktop asks for the code", "--code NNNNNN",
                           "--forget [NAME]", "--version"})
    EXPECT_NE(Result.Out.find(Line), std::string::npos) << Line;
  const auto Version = RunTool(TOLVANE_SEND, {"--version"});
  EXPECT_EQ(Version.ExitCode, 0);
  EXPECT_EQ(Version.Out, "tolvane-send " TOLVANE_VERSION "\n");
}

// A device whose config folder cannot be written is another device at each run, so the code
// shown to one run is wrong for the next: the tool says what failed instead.
TEST_F(SendTool, AConfigFolderThatCannotBeWrittenIsNamedNotTakenForAWrongCode) {
  TTestDesktop Desktop("Study PC");
  Desktop.RequireCode({}); // a fresh code for each attempt, as the desktop shows
  QFile Blocker(Dir.filePath("blocker")); // a file where the folder should be: even root cannot write there
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("XDG_CONFIG_HOME", Dir.filePath("blocker/config"));
  const std::string Says = "tolvane-send: cannot keep this desktop's secret in " +
                           Dir.filePath("blocker/config/tolvane/admission.json").toStdString() + ": Not a directory\n";
  const QStringList Demo{"--host", Host(Desktop), "--demo", "--no-broadcast", "--timeout", "0.5", "--quiet"};

  const auto Asked = RunTool(TOLVANE_SEND, Demo, Environment);
  EXPECT_EQ(Asked.ExitCode, 9);
  EXPECT_EQ(Asked.Err, Says) << "run again with a code, which cannot work";
  const auto Code = Desktop.CodeShown();
  ASSERT_TRUE(Code);
  const auto Answered = RunTool(TOLVANE_SEND, Demo + QStringList{"--code", *Code}, Environment);
  EXPECT_EQ(Answered.ExitCode, 9);
  EXPECT_EQ(Answered.Err, Says) << "told the right code was wrong";
  EXPECT_TRUE(Desktop.Received().empty());
}

/// Whether a file is there, and when it last changed.
std::optional<QDateTime> Stamp(const QString &Path) {
  const QFileInfo Info(Path);
  return Info.exists() ? std::optional(Info.lastModified()) : std::nullopt;
}

// Without HOME and XDG_CONFIG_HOME Qt would keep the device's id in /.config, which is
// nobody's: nothing is kept, one line says so, and the run works.
TEST_F(SendTool, WithoutAConfigFolderNothingIsKeptAndTheRunWorks) {
  TTestDesktop Desktop("Study PC");
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.remove("HOME");
  Environment.remove("XDG_CONFIG_HOME");
  const QString Fallback = QStringLiteral("/.config/tolvane/admission.json");
  const auto Before = Stamp(Fallback);
  for (const QString &Mode : {QStringLiteral("--list"), QStringLiteral("--demo")}) {
    SCOPED_TRACE(Mode.toStdString());
    const auto Result =
        RunTool(TOLVANE_SEND, {Mode, "--host", Host(Desktop), "--no-broadcast", "--timeout", "0.5", "--quiet"}, Environment);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "tolvane-send: neither HOME nor XDG_CONFIG_HOME is set: nothing is kept after this run\n");
  }
  EXPECT_TRUE(WaitUntil([&] { return Desktop.Received().size() == SampleDrawing().size(); }));
  EXPECT_EQ(Stamp(Fallback), Before) << "written in /.config";
}

} // namespace
