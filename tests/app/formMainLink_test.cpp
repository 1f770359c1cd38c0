// TfrmMain's tethering link: the name each connecting client hears, what a received
// resource does to the scene and the surface, and what unpairing and losing a client do.
#include "AppTestSupport.h"
#include "EventWait.h"
#include "UiTestSupport.h"

#include "formMain.h"
#include "link/DesktopLink.h"
#include "rtl/Environment.h"
#include "scene/uScene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using enum TSceneActionType;
using namespace std::chrono_literals;

std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

class TfrmMainLinkTest : public testing::Test {
protected:
  void SetUp() override {
    Form = CreateForm<TfrmMain>(LoopbackAppClasses());
    ShowAndWait(*Form);
    // Counts the paints that requests for a repaint lead to.
    Form->viewport().OnPaint = [this](TObject &Sender, TCanvas &Canvas, const TRectF &ARect) {
      ++Paints;
      Form->viewportPaint(Sender, Canvas, ARect);
    };
    Settle();
    Paints = 0;
  }

  const TScene &Scene() const { return *Form->Scene(); }

  /// Hands a resource to the handler as the framework would, and returns the paints it led to.
  int Receive(const std::string &Hint, TResourceType Type, const std::vector<std::uint8_t> &Bytes,
              std::int64_t StartPosition = 0) {
    TRemoteResource Resource(Hint, {}, Type, Bytes);
    if (Type == TResourceType::rtStream)
      Resource.Value.AsStream().SetPosition(StartPosition);
    Paints = 0;
    Form->TetheringAppProfileResourceReceived(Form->TetheringAppProfile(), Resource);
    Settle();
    return Paints;
  }

  TDiscoveryOptions Discovery() const {
    TDiscoveryOptions Options;
    Options.Broadcast = false;
    Options.Targets = {{"127.0.0.1", Form->TetheringManager().DiscoveryPort()}};
    Options.Timeout = 300ms;
    return Options;
  }

  /// Connects Link, a client's end of the link in this process, to the window.
  void Connect(TDesktopLink &Link) {
    const auto Desktops = Link.DiscoverAndWait(Discovery());
    ASSERT_EQ(Desktops.size(), 1U);
    ASSERT_EQ(Link.Connect(Desktops.front()), TConnectResult::crConnected);
  }
  std::unique_ptr<TDesktopLink> ConnectClient() {
    auto Link = std::make_unique<TDesktopLink>("test client");
    Connect(*Link);
    return Link;
  }

  TFormPtr<TfrmMain> Form;
  int Paints = 0;
};

TEST_F(TfrmMainLinkTest, ReceivedResourcesApplyOneActionAndOneRepaintOrNothing) {
  const auto Stroke = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  const struct {
    const char *What;
    std::string Hint;
    TResourceType Type;
    std::vector<std::uint8_t> Bytes;
    std::int64_t StartPosition;
    std::uint32_t Count; // kept actions afterwards
    int Paints;
  } cCases[] = {
      {"a stroke", "SceneUpdate", TResourceType::rtStream, Stroke, 0, 1, 1},
      {"a stream not at its start is read from its first byte", "SceneUpdate", TResourceType::rtStream, Stroke, 9, 2, 1},
      {"undo repaints", "SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0}), 0, 1, 1},
      {"another hint", "SceneUpdates", TResourceType::rtStream, Stroke, 0, 1, 0},
      {"a hint differing only in case", "sceneupdate", TResourceType::rtStream, Stroke, 0, 1, 0},
      {"an empty stream", "SceneUpdate", TResourceType::rtStream, {}, 0, 1, 0},
      {"a string under the hint", "SceneUpdate", TResourceType::rtString, {'h', 'i'}, 0, 1, 0},
      {"the name's hint", "DesktopName", TResourceType::rtString, {'x'}, 0, 1, 0},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(Receive(Case.Hint, Case.Type, Case.Bytes, Case.StartPosition), Case.Paints);
    EXPECT_EQ(Scene().ActionCount(), Case.Count);
  }
}

TEST_F(TfrmMainLinkTest, UndoOnAnEmptyDrawingRepaintsItUnchanged) {
  EXPECT_EQ(Receive("SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0})), 1);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(PixelsOtherThan(GrabImage(*Form), Form->viewport().geometry(), TAlphaColors::Green), 0);
}

TEST_F(TfrmMainLinkTest, AMalformedUpdateChangesNothingAndIsReportedOnOneLine) {
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF000000, {}, 0}));
  auto Cut = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  Cut.resize(Cut.size() - 3);
  // Through the framework's call, as a received resource arrives.
  testing::internal::CaptureStderr();
  TRemoteResource Resource("SceneUpdate", {}, TResourceType::rtStream, Cut);
  Paints = 0;
  Form->TetheringAppProfile().Profile().OnResourceReceived(Form->TetheringAppProfile().Profile(), Resource);
  Settle();
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  EXPECT_NE(Errors.find("TetheringAppProfile.OnResourceReceived"), std::string::npos) << Errors;
  EXPECT_EQ(Paints, 0);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Black);
}

TEST_F(TfrmMainLinkTest, AClientCannotGrowTheDrawingPastItsLimit) {
  Form->hide(); // no paints: the test is about what is kept
  TSceneAction Big{saFreehand, 0, std::vector<TPointF>(1'000'000, {0.5F, 0.5F}), 1'000'000};
  const auto Bytes = Encode(Big);
  for (int i = 0; i < 4; ++i)
    Receive("SceneUpdate", TResourceType::rtStream, Bytes);
  ASSERT_EQ(Scene().KeptPointCount(), 4'000'000U);

  testing::internal::CaptureStderr();
  TRemoteResource Resource("SceneUpdate", {}, TResourceType::rtStream, Bytes);
  Form->TetheringAppProfile().Profile().OnResourceReceived(Form->TetheringAppProfile().Profile(), Resource);
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(Errors.find("the drawing is full"), std::string::npos) << Errors;
  EXPECT_EQ(Scene().ActionCount(), 4U);

  // What keeps nothing still works, and undo makes room again.
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF000000, {}, 0}));
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Black);
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saUndo, 0, {}, 0}));
  Receive("SceneUpdate", TResourceType::rtStream, Bytes);
  EXPECT_EQ(Scene().ActionCount(), 4U);
  EXPECT_EQ(Scene().KeptPointCount(), 4'000'000U);
}

TEST_F(TfrmMainLinkTest, UnpairClearsToGreenWhateverTheBackground) {
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saBackColor, 0xFF123456, {}, 0}));
  Receive("SceneUpdate", TResourceType::rtStream, Encode({saFreehand, 0, {{0, 0}, {1, 1}}, 2}));
  Paints = 0;
  Form->TetheringManagerUnPairManager(Form->TetheringManager(), {});
  Settle();
  EXPECT_EQ(Paints, 1);
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Green);
  EXPECT_EQ(PixelsOtherThan(GrabImage(*Form), Form->viewport().geometry(), TAlphaColors::Green), 0);
}

TEST_F(TfrmMainLinkTest, EachConnectingClientHearsTheComputersName) {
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
    if (Case.Variable)
      setenv("COMPUTERNAME", Case.Variable, 1);
    else
      unsetenv("COMPUTERNAME");
    // Two clients: each hears the name once, on its own connection.
    TDesktopLink First("first client");
    TDesktopLink Second("second client");
    int FirstHeard = 0;
    int SecondHeard = 0;
    First.OnNameReceived = [&](const std::string &Name) { FirstHeard += Name == Case.Expected; };
    Second.OnNameReceived = [&](const std::string &Name) { SecondHeard += Name == Case.Expected; };
    Connect(First);
    Connect(Second);
    EXPECT_TRUE(WaitUntil([&] { return FirstHeard == 1 && SecondHeard == 1; }));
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
  ASSERT_TRUE(WaitUntil([&] { return Scene().ActionCount() == 1; }));
  EXPECT_EQ(Scene().ClearColor(), 0xFF000080U);

  Client->Leave(); // a lost connection: the drawing stays
  WaitUntil([] { return false; }, 300ms);
  EXPECT_EQ(Scene().ActionCount(), 1U);

  auto Again = ConnectClient();
  Again->Unpair();
  ASSERT_TRUE(WaitUntil([&] { return Scene().ActionCount() == 0; }));
  EXPECT_EQ(Scene().ClearColor(), TAlphaColors::Green);
}

} // namespace
