// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain's tethering link: the name each connecting client hears, what a received
// resource does to the scene and the surface and what its sender is told, what unpairing
// and losing a client do, and the link stopping before the window goes.
#include "EventWait.h"
#include "PatientDiscovery.h"
#include "UiTestSupport.h"

#include "formMain.h"
#include "link/DesktopLink.h"
#include "rtl/Environment.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using enum TSceneActionType;
using namespace std::chrono_literals;

// Drives a shown window over the loopback link in two ways. Receive hands a resource straight to
// the profile's event and returns the paints, the status and the error lines it led to; Connect
// and ConnectClient go through discovery and a real connection from a TDesktopLink in this
// process. Actions are turned into bytes by the scene's own encoder, and the malformed ones are
// damaged afterwards. The tests share the fixture's window, paint counter and last error text, so
// pending events must settle before a result is read.
std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

class TfrmMainLinkTest : public testing::Test {
protected:
  void SetUp() override {
    // An open board: these cases are about what a drawing client's resources do.
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false});
    ShowAndWait(*Form);
    // Counts the paints that requests for a repaint lead to.
    QObject::connect(&Form->viewport(), &TViewport3D::Paint, Form.get(), [this] { ++Paints; });
    // Showing the window paints it too; those paints are let through first and then dropped, so
    // that a test starts counting at zero.
    Settle();
    Paints = 0;
  }

  // Refers into the window, so it must not be used once Form has been reset.
  const TScene &Scene() const { return *Form->Scene(); }

  /// What a received resource led to.
  struct TOutcome {
    int Paints;
    // What the handler left on the resource, read back after the event.
    TResourceStatus Status;
    int ErrorLines; // reported on standard error
  };

  /// Hands a resource over as the framework does, through the profile's event.
  TOutcome Receive(const std::string &Hint, TResourceType Type, const std::vector<std::uint8_t> &Bytes,
                   std::int64_t StartPosition = 0) {
    // The sender is left empty, so all resources handed over here have the same one. That is how
    // an "UndoStroke" finds a stroke received in an earlier call.
    TRemoteResource Resource(Hint, {}, Type, Bytes);
    // Only a stream has a position to move. The others ignore StartPosition.
    if (Type == TResourceType::rtStream)
      Resource.Value.AsStream().SetPosition(StartPosition);
    Paints = 0;
    testing::internal::CaptureStderr();
    TTetheringAppProfileComponent &Profile = Form->TetheringAppProfile();
    // The handler runs inside this call, on the test's thread: its errors can be collected right
    // after it, while a repaint it asked for may still be waiting for Settle.
    Profile.OnResourceReceived(Profile, Resource);
    const std::string Errors = testing::internal::GetCapturedStderr();
    // The outcome carries only the number of lines; the text stays here for searches and failure
    // messages until the next Receive.
    LastErrors = Errors;
    Settle();
    return {Paints, Resource.Status(), LineCount(Errors)};
  }

  // Asks the window's own discovery port on loopback instead of broadcasting, so that other
  // desktops on the network do not answer and a test can insist on exactly one.
  TDiscoveryOptions Discovery() const {
    TDiscoveryOptions Options;
    Options.Broadcast = false;
    Options.Targets = {{"127.0.0.1", Form->TetheringManager().DiscoveryPort()}};
    Options.Timeout = 300ms;
    return Options;
  }

  /// Connects Link, a client's end of the link in this process, to the window.
  void Connect(TDesktopLink &Link) {
    const auto Desktops = DiscoverPatiently(Link, Discovery());
    // A failed ASSERT returns from this function only, which is why it is void and why
    // ConnectClient, which returns a value, leaves the checks to it.
    ASSERT_EQ(Desktops.size(), 1U);
    ASSERT_EQ(Link.Connect(Desktops.front()), TConnectResult::crConnected);
  }
  std::unique_ptr<TDesktopLink> ConnectClient() {
    auto Link = std::make_unique<TDesktopLink>("test client");
    Connect(*Link);
    return Link;
  }

  // Held by pointer so that a test can destroy the window itself and still check something
  // afterwards.
  std::unique_ptr<TfrmMain> Form;
  int Paints = 0;
  std::string LastErrors;
};

// First is taken by value and extended, so the caller's bytes stay as they were and can be used
// for further cases.
std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> First, const std::vector<std::uint8_t> &Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

std::vector<std::uint8_t> CutStroke() {
  // The point count near the front still says 2 after the cut, so the stream ends before it has
  // delivered what it announced.
  auto Cut = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  Cut.resize(Cut.size() - 3);
  return Cut;
}

std::vector<std::uint8_t> StrokeClaimingTooManyPoints() {
  auto Bytes = Encode({saFreehand, 0, {{0.1F, 0.1F}}, 1});
  // Bytes 8 to 11 all become 0xFF, which reads the same in either byte order: 4,294,967,295
  // unsigned or -1 signed, with a single point behind it.
  for (int i = 8; i < 12; ++i) // the point count
    Bytes[i] = 0xFF;
  return Bytes;
}

TEST_F(TfrmMainLinkTest, ReceivedResourcesApplyOneActionAndOneRepaintOrAreRefusedWithTheirReason) {
  using enum TResourceStatus;
  const auto Stroke = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  // The cases run in order on one scene, so each Count builds on the case before: two strokes make
  // 2, the undo makes 1, the refusals leave it at 1 and the last undo makes 0. Moving or adding a
  // case changes the counts after it.
  const struct {
    const char *What;
    std::string Hint;
    TResourceType Type;
    std::vector<std::uint8_t> Bytes;
    std::int64_t StartPosition;
    TResourceStatus Status;
    std::uint32_t Count; // kept actions afterwards
    int Paints;
    // One line for content that is cut, out of range or followed by more bytes. A wrong type or an
    // empty stream is rsMalformed as well, but is reported to the sender only.
    int ErrorLines;
  } cCases[] = {
      {"a stroke", "SceneUpdate", TResourceType::rtStream, Stroke, 0, rsApplied, 1, 1, 0},
      {"a stream not at its start is read from its first byte", "SceneUpdate", TResourceType::rtStream, Stroke, 9, rsApplied, 2, 1, 0},
      {"undo repaints", "SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0}), 0, rsApplied, 1, 1, 0},
      {"another hint", "SceneUpdates", TResourceType::rtStream, Stroke, 0, rsUnknownHint, 1, 0, 0},
      {"a hint differing only in case", "sceneupdate", TResourceType::rtStream, Stroke, 0, rsUnknownHint, 1, 0, 0},
      {"the name's hint", "DesktopName", TResourceType::rtString, {'x'}, 0, rsUnknownHint, 1, 0, 0},
      {"an empty stream", "SceneUpdate", TResourceType::rtStream, {}, 0, rsMalformed, 1, 0, 0},
      {"a string under the hint", "SceneUpdate", TResourceType::rtString, {'h', 'i'}, 0, rsMalformed, 1, 0, 0},
      {"a cut stream", "SceneUpdate", TResourceType::rtStream, CutStroke(), 0, rsMalformed, 1, 0, 1},
      {"a point count out of range", "SceneUpdate", TResourceType::rtStream, StrokeClaimingTooManyPoints(), 0, rsMalformed, 1, 0, 1},
      {"a stroke with a byte after it", "SceneUpdate", TResourceType::rtStream, Joined(Stroke, {0}), 0, rsMalformed, 1, 0, 1},
      {"two actions in one update", "SceneUpdate", TResourceType::rtStream, Joined(Stroke, Stroke), 0, rsMalformed, 1, 0, 1},
      {"an undo of the client's stroke as a stream", "UndoStroke", TResourceType::rtStream, {}, 0, rsMalformed, 1, 0, 0},
      {"an undo of the client's stroke as a string", "UndoStroke", TResourceType::rtString, {}, 0, rsApplied, 0, 1, 0},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    const TOutcome Outcome = Receive(Case.Hint, Case.Type, Case.Bytes, Case.StartPosition);
    EXPECT_EQ(Outcome.Status, Case.Status);
    EXPECT_EQ(Outcome.Paints, Case.Paints);
    EXPECT_EQ(Outcome.ErrorLines, Case.ErrorLines) << LastErrors;
    EXPECT_EQ(Scene().ActionCount(), Case.Count);
  }
}

TEST_F(TfrmMainLinkTest, UndoOnAnEmptyDrawingRepaintsItUnchanged) {
  // One paint is expected although there is nothing to take back: the repaint does not depend on
  // whether the undo found an action.
  EXPECT_EQ(Receive("SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0})).Paints, 1);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(PixelsOtherThan(GrabImage(*Form), Form->viewport().geometry(), TAlphaColors::Green), 0);
}

TEST_F(TfrmMainLinkTest, AMalformedUpdateChangesNothingAndIsReportedOnOneLine) {
  // Black differs from the green a new board starts with, so a refused update that reset the
  // background would show up below.
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF000000, {}, 0}));
  const TOutcome Outcome = Receive("SceneUpdate", TResourceType::rtStream, CutStroke());
  EXPECT_EQ(Outcome.ErrorLines, 1) << LastErrors;
  EXPECT_NE(LastErrors.find("TetheringAppProfile.ResourceReceived"), std::string::npos) << LastErrors;
  EXPECT_EQ(Outcome.Status, TResourceStatus::rsMalformed);
  EXPECT_EQ(Outcome.Paints, 0);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Black);
}

TEST_F(TfrmMainLinkTest, AClientCannotGrowTheDrawingPastItsLimit) {
  Form->hide(); // no paints: the test is about what is kept
  // A million points in one action reach the limit in a few messages; the test then needs only
  // five sends instead of very many small ones.
  TSceneAction Big{saFreehand, 0, std::vector<TPointF>(1'000'000, {0.5F, 0.5F}), 1'000'000};
  const auto Bytes = Encode(Big);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(Receive("SceneUpdate", TResourceType::rtStream, Bytes).Status, TResourceStatus::rsApplied);
  ASSERT_EQ(Scene().KeptPointCount(), 4'000'000U);

  // The drawing holds exactly 4,000,000 points here and this stroke would make it 5,000,000. It is
  // refused whole: the action count stays at 4, with no part of it kept.
  const TOutcome Full = Receive("SceneUpdate", TResourceType::rtStream, Bytes);
  EXPECT_EQ(Full.Status, TResourceStatus::rsFull);
  EXPECT_NE(LastErrors.find("the drawing is full"), std::string::npos) << LastErrors;
  EXPECT_EQ(Scene().ActionCount(), 4U);

  // What keeps nothing still works, and undo makes room again.
  EXPECT_EQ(Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF000000, {}, 0})).Status,
            TResourceStatus::rsApplied);
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Black);
  // The background change is not a kept action, so this undo takes the fourth stroke. That leaves
  // 3,000,000 points, and the next million fits exactly.
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0}));
  EXPECT_EQ(Receive("SceneUpdate", TResourceType::rtStream, Bytes).Status, TResourceStatus::rsApplied);
  EXPECT_EQ(Scene().ActionCount(), 4U);
  EXPECT_EQ(Scene().KeptPointCount(), 4'000'000U);
}

TEST_F(TfrmMainLinkTest, UnpairClearsToGreenWhateverTheBackground) {
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF123456, {}, 0}));
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saFreehand, 0, {{0, 0}, {1, 1}}, 2}));
  // The last Receive left its own paint in the counter.
  Paints = 0;
  TTetheringManagerComponent &Manager = Form->TetheringManager();
  Manager.OnUnPairManager(Manager, {}); // as the framework raises it
  Settle();
  EXPECT_EQ(Paints, 1);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Green);
  EXPECT_EQ(PixelsOtherThan(GrabImage(*Form), Form->viewport().geometry(), TAlphaColors::Green), 0);
}

TEST_F(TfrmMainLinkTest, EachConnectingClientHearsTheComputersName) {
  // The variable belongs to the whole process, so it is put back at the end for the tests that
  // follow. An empty result is treated there as unset.
  const std::string Saved = GetEnvironmentVariable("COMPUTERNAME");
  const struct {
    const char *What;
    const char *Variable; // null: unset
    std::string Expected;
  } cCases[] = {
      {"COMPUTERNAME set", "Studio Desk", "Studio Desk"},
      {"COMPUTERNAME unset: the host's name", nullptr, GetHostName()},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    // setenv needs a string, so null has to take the other branch. The window already exists when
    // the variable changes, so the name must be looked up when a client connects and not once at
    // the start.
    if (Case.Variable)
      setenv("COMPUTERNAME", Case.Variable, 1);
    else
      unsetenv("COMPUTERNAME");
    // Two clients: each hears the name once, on its own connection.
    TDesktopLink First("first client");
    TDesktopLink Second("second client");
    int FirstHeard = 0;
    int SecondHeard = 0;
    // Adds 1 for the expected name only. Another name leaves the count at 0 and the wait below
    // runs out.
    First.OnNameReceived = [&](const std::string &Name) { FirstHeard += Name == Case.Expected; };
    Second.OnNameReceived = [&](const std::string &Name) { SecondHeard += Name == Case.Expected; };
    Connect(First);
    Connect(Second);
    EXPECT_TRUE(WaitUntil([&] { return FirstHeard == 1 && SecondHeard == 1; }));
    // The condition is never true, so this waits the full 100 ms and gives a second, unwanted name
    // time to arrive and raise a count to 2.
    WaitUntil([] { return false; }, 100ms);
    EXPECT_EQ(FirstHeard, 1);
    EXPECT_EQ(SecondHeard, 1);
  }
  if (Saved.empty())
    unsetenv("COMPUTERNAME");
  else
    setenv("COMPUTERNAME", Saved.c_str(), 1);
}

TEST_F(TfrmMainLinkTest, AClientDrawsLiveAndUnpairingClearsButLosingItDoesNot) {
  auto Client = ConnectClient();
  ASSERT_TRUE(Client->Send({saBackColor, 0xFF000080, {}, 0}));
  ASSERT_TRUE(Client->Send({saFreehand, 0, {{0.2F, 0.2F}, {0.8F, 0.8F}}, 2}));
  // The background was sent before the stroke and does not count as an action. Once the stroke is
  // there the background is too, so the colour needs no wait of its own.
  ASSERT_TRUE(WaitUntil([&] { return Scene().ActionCount() == 1; }));
  EXPECT_EQ(Scene().ClearColor(), 0xFF000080U);

  Client->Leave(); // a lost connection: the drawing stays
  // Nothing is supposed to happen, so there is no event to wait for: the time simply has to pass
  // before the count means anything.
  WaitUntil([] { return false; }, 300ms);
  EXPECT_EQ(Scene().ActionCount(), 1U);

  // The stroke came over the earlier connection, so this also shows that unpairing clears the
  // whole drawing and not just what this connection sent.
  auto Again = ConnectClient();
  Again->Unpair();
  ASSERT_TRUE(WaitUntil([&] { return Scene().ActionCount() == 0; }));
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Green);
}

TEST_F(TfrmMainLinkTest, TheBarCountsTheConnectedDevices) {
  // Reads the label anew at each call, so it can be polled, and compares only the end of the text.
  const auto Says = [this](const char *State) { return Form->lblWhere().text().endsWith(State); };
  EXPECT_TRUE(Says("waiting for a device")) << Form->lblWhere().text().toStdString();
  auto First = ConnectClient();
  EXPECT_TRUE(WaitUntil([&] { return Says("1 device connected"); })) << Form->lblWhere().text().toStdString();
  auto Second = ConnectClient();
  EXPECT_TRUE(WaitUntil([&] { return Says("2 devices connected"); })) << Form->lblWhere().text().toStdString();
  First->Unpair();
  EXPECT_TRUE(WaitUntil([&] { return Says("1 device connected"); })) << Form->lblWhere().text().toStdString();
  Second->Leave();
  EXPECT_TRUE(WaitUntil([&] { return Says("waiting for a device"); })) << Form->lblWhere().text().toStdString();
}

// An after-connect handler runs on the communication thread; the window must not go while
// one runs there, nor may one start once the window is going.
TEST_F(TfrmMainLinkTest, FormDestroyWaitsForARunningAfterConnectAndStopsTheLink) {
  // The desktop is found before the thread starts, and the same entry serves Late at the end,
  // after the link has stopped.
  TDesktopLink Finder("finder");
  const auto Desktops = DiscoverPatiently(Finder, Discovery());
  ASSERT_EQ(Desktops.size(), 1U);
  // Written on the communication thread and read on this one, hence atomic.
  std::atomic<int> Started = 0;
  std::atomic<int> Ended = 0;
  // Connected after the window's own handler, so it runs right after it, on the same thread.
  QObject::connect(&Form->TetheringAppProfile(), &TTetheringAppProfileComponent::AfterConnectProfile,
                   &Form->TetheringAppProfile(), [&] {
                     ++Started;
                     std::this_thread::sleep_for(300ms);
                     ++Ended;
                   }, Qt::DirectConnection);
  std::thread Client([Desktop = Desktops.front()] {
    TDesktopLink Link("slow client");
    (void)Link.Connect(Desktop);
  });
  // From here the handler sleeps for about 300 ms, and FormDestroy has to be called within that
  // time for the test to meet a running handler.
  ASSERT_TRUE(WaitUntil([&] { return Started == 1; }));
  Form->FormDestroy(); // as the window's destruction begins
  // Checked without waiting: Ended can be 1 here only if FormDestroy did not return until the
  // handler had finished.
  EXPECT_EQ(Ended, 1) << "the window would go while its after-connect handler was running";
  Client.join();

  TDesktopLink Late("late client");
  EXPECT_NE(Late.Connect(Desktops.front()), TConnectResult::crConnected);
  // The window goes before the last check, so a handler started by Late or during the destruction
  // would be counted as well. The counters are locals of the test and outlive it.
  Form.reset();
  EXPECT_EQ(Started, 1) << "no after-connect once the window is going";
}

} // namespace
