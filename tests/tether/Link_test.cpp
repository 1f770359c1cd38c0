// SPDX-License-Identifier: GPL-3.0-or-later
// Managers over loopback in one process: discovery, pairing, connecting, resources and their
// threads, unpairing and lost connections.
#include "TetherPeer.h"

#include "rtl/Stream.h"
#include "tether/Protocol.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Two managers answer, one with a profile of group "Tolvane" and one of "Other". Discovery reports
// both, so the caller tells them apart by each profile's ProfileGroup.
TEST(TetherDiscovery, FindsTheProfileOfItsGroupAndNotOneOfAnother) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Stranger("Other");
  TPeer Client;
  const auto Found = Client.Discover({&Desktop, &Stranger});
  ASSERT_TRUE(Found);
  ASSERT_EQ(Found->size(), 2u);

  // Profiles are sorted by group and not by position, so the test does not depend on which manager
  // answered first.
  std::vector<TTetheringProfileInfo> InGroup;
  std::optional<TTetheringProfileInfo> Foreign;
  for (const auto &Manager : *Found) {
    EXPECT_EQ(Manager.Address, "127.0.0.1");
    EXPECT_EQ(Manager.ManagerText, "TetheringManager");
    for (const auto &Profile : Manager.Profiles)
      if (Profile.ProfileGroup == "Tolvane")
        InGroup.push_back(Profile);
      else
        Foreign = Profile;
  }
  ASSERT_EQ(InGroup.size(), 1u);
  // Equality with the desktop's own Info() shows the profile came through discovery unchanged.
  EXPECT_EQ(InGroup[0], Desktop.Profile.Info());
  ASSERT_TRUE(Foreign);

  // A profile of another group cannot be connected to, even once paired.
  const auto Other = std::find_if(Found->begin(), Found->end(),
                                  [&](const auto &M) { return M.ManagerIdentifier == Stranger.Manager.Identifier(); });
  // Pairing across groups succeeds, so the refusal on the next line comes from Connect and not
  // from a missing pairing.
  ASSERT_TRUE(Client.Manager.PairManager(*Other));
  EXPECT_FALSE(Client.Profile.Connect(*Foreign));
  EXPECT_EQ(Stranger.AfterConnects, 0);
}

// Both managers live in one process at the same time, so an identifier derived from the host or
// the process alone would fail here.
TEST(TetherDiscovery, AFreshIdentityAtEveryStart) {
  TPeer First;
  TPeer Second;
  EXPECT_NE(First.Manager.Identifier(), Second.Manager.Identifier());
  EXPECT_EQ(TetherProtocol::IsValidUtf8(First.Manager.Identifier()), true);
  // 36 characters fit a UUID written without braces: 8+4+4+4+12 hex digits and four hyphens.
  EXPECT_EQ(First.Manager.Identifier().size(), 36u);
}

TEST(TetherLink, ConnectRaisesAfterConnectOffTheMainThreadAndTheNameArrives) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));

  EXPECT_EQ(Desktop.AfterConnects, 1);
  // The connect handlers run off the owner's thread on both sides, unlike the resource handler
  // checked below with OnOwner. A connect handler must therefore guard whatever it shares with the
  // owner.
  EXPECT_EQ(Desktop.AfterConnectsOnOwner, 0);
  EXPECT_EQ(Client.AfterConnects, 1);
  EXPECT_EQ(Client.AfterConnectsOnOwner, 0);
  EXPECT_EQ(Desktop.ProfilesSeenEmpty, 0);
  EXPECT_EQ(Desktop.NameSendsQueued, 1);

  // The desktop's name may arrive after PairAndConnect has returned, hence the wait. A match also
  // means the list is not empty, which front() below needs.
  ASSERT_TRUE(WaitFor([&] { return CountHint(Client.Received(), "DesktopName") == 1; }));
  const auto Name = Client.Received().front();
  EXPECT_EQ(Name.Type, TResourceType::rtString);
  // The name carries the first 8 characters of this client's own profile identifier, so a name
  // meant for another client would not match.
  EXPECT_EQ(Name.Bytes, "desk-" + Client.Profile.Info().ProfileIdentifier.substr(0, 8));
  EXPECT_TRUE(Name.OnOwner);
  EXPECT_EQ(Desktop.Manager.RemoteProfiles().at(0), Client.Profile.Info());
}

TEST(TetherLink, TwoClientsEachGetTheirOwnNameOnce) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer First;
  TPeer Second;
  ASSERT_TRUE(First.PairAndConnect(Desktop));
  ASSERT_TRUE(Second.PairAndConnect(Desktop));
  for (auto *Client : {&First, &Second}) {
    // The wait takes one or more, so a duplicate does not stall it. The exact count is checked
    // after the pause below.
    ASSERT_TRUE(WaitFor([&] { return CountHint(Client->Received(), "DesktopName") >= 1; }));
    EXPECT_EQ(Client->Received().front().Bytes, "desk-" + Client->Profile.Info().ProfileIdentifier.substr(0, 8));
  }
  WaitFor([] { return false; }, std::chrono::milliseconds(100)); // room for a stray duplicate
  EXPECT_EQ(CountHint(First.Received(), "DesktopName"), 1);
  EXPECT_EQ(CountHint(Second.Received(), "DesktopName"), 1);
  EXPECT_EQ(Desktop.Manager.RemoteProfiles().size(), 2u);
}

TEST(TetherLink, ResourcesArriveInOrderOnTheMainThreadWithTheirKind) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();

  constexpr int cCount = 40;
  for (int i = 0; i < cCount; ++i) {
    // Strings go out at i = 3, 7, ... 39, which makes 10 strings among 30 streams. Mixing the
    // kinds would expose an order kept only within one kind.
    if (i % 4 == 3) {
      ASSERT_TRUE(Client.Profile.SendString(To, "Note", "text " + std::to_string(i)));
    } else {
      ASSERT_TRUE(Client.SendUpdates(To, 1, i));
    }
  }
  // An empty stream is a resource too: it must arrive as the 41st item with no bytes, not be
  // dropped.
  TMemoryStream Empty;
  ASSERT_TRUE(Client.Profile.SendStream(To, "SceneUpdate", Empty));

  ASSERT_TRUE(WaitFor([&] { return Desktop.Received().size() == cCount + 1; }));
  const auto Items = Desktop.Received();
  for (int i = 0; i < cCount; ++i) {
    SCOPED_TRACE(i);
    const bool IsString = i % 4 == 3;
    EXPECT_EQ(Items[i].Type, IsString ? TResourceType::rtString : TResourceType::rtStream);
    EXPECT_EQ(Items[i].Hint, IsString ? "Note" : "SceneUpdate");
    EXPECT_EQ(Items[i].Bytes, (IsString ? "text " : "update ") + std::to_string(i));
    EXPECT_TRUE(Items[i].OnOwner);
  }
  EXPECT_EQ(Items.back().Type, TResourceType::rtStream);
  EXPECT_TRUE(Items.back().Bytes.empty());
}

TEST(TetherLink, TheSenderHearsWhatTheHandlerDidWithEachResource) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();
  // rsApplied comes last on purpose: RefuseWith keeps that value after the loop, and the large
  // send at the end must be applied.
  for (const auto Status : {TResourceStatus::rsMalformed, TResourceStatus::rsFull, TResourceStatus::rsNotAllowed,
                            TResourceStatus::rsUnknownHint, TResourceStatus::rsApplied}) {
    SCOPED_TRACE(ResourceStatusName(Status));
    Desktop.RefuseWith = Status;
    const auto Result = Client.Profile.SendString(To, "Note", "x");
    // A refusal is still an answer. Outcome tells whether the desktop answered, Status tells what
    // it said, and Applied() holds for rsApplied alone.
    EXPECT_EQ(Result.Outcome, TSendOutcome::soAnswered);
    EXPECT_EQ(Result.Status, Status);
    EXPECT_EQ(Result.Applied(), Status == TResourceStatus::rsApplied);
  }
  // The answer waits for the handler, however long it takes past the request timeout.
  Desktop.HandlerDelay = cWait + std::chrono::milliseconds(500);
  TMemoryStream Big;
  const std::string Bytes(4u << 20, 'b'); // 4 MiB: at 32 KiB/s it may take 128 s more
  Big.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  EXPECT_TRUE(Client.Profile.SendStream(To, "SceneUpdate", Big).Applied());
}

TEST(TetherLink, AfterAReconnectTheClientLearnsWhatWasHandled) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  auto To = Client.FirstRemote();
  // 0 means nothing handled yet. It cannot be mistaken for a resource, as three updates leave the
  // last handled number at 3.
  EXPECT_EQ(Client.Profile.LastHandled(To), 0u);
  ASSERT_TRUE(Client.SendUpdates(To, 3));
  // Leaving without an unpair, then coming back over a new session.
  Client.Manager.SetEnabled(false);
  Client.Manager.SetEnabled(true);
  // The desktop must have noticed the end of the old session before the client comes back. Going
  // away without an unpair counts there as a lost connection.
  ASSERT_TRUE(WaitFor([&] { return Desktop.Lost == 1; }));
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  To = Client.FirstRemote();
  // Read before anything is sent over the new session, so the 3 stands for the updates of the old
  // one. The next send then gets 3 + 1 = 4.
  EXPECT_EQ(Client.Profile.LastHandled(To), 3u);
  TMemoryStream Stream;
  const auto Next = Client.Profile.SendStream(To, "SceneUpdate", Stream);
  EXPECT_TRUE(Next.Applied());
  EXPECT_EQ(Next.Sequence, 4u); // numbering goes on across sessions
}

// Without a TDesktopThread the test's thread owns both ends. The blocking send must run the
// desktop's handler on that same thread while it waits, or the answer could never come; OnOwner at
// the end shows that it did.
TEST(TetherLink, TwoManagersInOneThreadStillGetTheirAnswers) {
  TDesktop Desktop; // its handlers are owed by this thread, which blocks in the sends
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  Desktop.RefuseWith = TResourceStatus::rsFull;
  const auto Result = Client.Profile.SendString(Client.FirstRemote(), "Note", "x");
  EXPECT_EQ(Result.Outcome, TSendOutcome::soAnswered);
  EXPECT_EQ(Result.Status, TResourceStatus::rsFull);
  ASSERT_EQ(Desktop.Received().size(), 1u);
  EXPECT_TRUE(Desktop.Received()[0].OnOwner);
}

// Handlers assigned while clients connect and send, from the owner's thread: under the
// tsan preset, any unguarded access between that thread and the communication thread shows.
TEST(TetherLink, HandlersMayBeAssignedWhileClientsConnect) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  std::atomic<int> Connects{0};
  std::atomic<bool> Done{false};
  // Each round replaces the handler on the desktop's own thread, as fast as Run returns, while the
  // test's thread connects clients. i is captured by value because the loop goes on changing it.
  std::thread Assigner([&] {
    for (int i = 0; !Done; ++i)
      DesktopThread.Run([&] {
        Desktop.Profile.OnAfterConnectProfile = [&, i](TTetheringAppProfile &, const TTetheringProfileInfo &) {
          // i counts up from 0, so each call adds 1. Reading it touches the closure's own copy,
          // which an unguarded replacement of the handler could pull away during the call.
          Connects += i >= 0 ? 1 : 0;
        };
      });
  });
  for (int i = 0; i < 4; ++i) {
    TPeer Client;
    // EXPECT and not ASSERT: an early return would destroy Assigner while it is still joinable,
    // and that ends the whole process.
    EXPECT_TRUE(Client.PairAndConnect(Desktop));
    EXPECT_TRUE(Client.SendUpdates(Client.FirstRemote(), 2));
  }
  // Done must be set before the join, as the assigning loop has no other end.
  Done = true;
  Assigner.join();
  // At least one and not four, since the first clients may connect before the first assignment is
  // made.
  EXPECT_GE(Connects.load(), 1);
}

TEST(TetherLink, OnlyTheNetworkAdapterListens) {
  // The value must match as a whole: neither a longer word nor a list that contains "Network"
  // opens anything.
  const struct {
    const char *Value;
    bool Listens;
  } Cases[] = {{"Network", true}, {"", false}, {"Bluetooth", false}, {"NetworkX", false}, {"Bluetooth, Network", false}};
  // One manager goes through all rows, so the second row also shows that ports opened by the first
  // are closed again. A port of 0 means not listening.
  TPeer Peer;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Value);
    Peer.Manager.SetAllowedAdapters(Case.Value);
    EXPECT_EQ(Peer.Manager.TcpPort() != 0, Case.Listens);
    EXPECT_EQ(Peer.Manager.DiscoveryPort() != 0, Case.Listens);
  }
}

// The same two bytes are wrapped once as each kind, with no link involved. The wrong accessor
// throws instead of reinterpreting the bytes.
TEST(TetherLink, AValueReadAsTheOtherKindRaises) {
  const std::uint8_t Bytes[] = {'a', 'b'};
  const TRemoteResource AsString("Hint", {}, TResourceType::rtString, Bytes);
  const TRemoteResource AsStream("Hint", {}, TResourceType::rtStream, Bytes);
  EXPECT_THROW((void)AsString.Value.AsStream(), ETetheringError);
  EXPECT_THROW((void)AsStream.Value.AsString(), ETetheringError);
  EXPECT_EQ(AsString.Value.AsString(), "ab");
  EXPECT_EQ(AsStream.Value.AsStream().Size(), 2);
}

TEST(TetherLink, AMillionPointStrokeFitsAndAnythingOverTheCapIsRefusedBeforeSending) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();

  TMemoryStream Stroke;
  // 8,000,012 bytes: a million points of 8 bytes each, and 12 bytes besides.
  Stroke.SetSize(12 + 8 * 1'000'000);
  EXPECT_TRUE(Client.Profile.SendStream(To, "SceneUpdate", Stroke));
  TMemoryStream TooLarge;
  // One byte over the cap, the smallest size that must be refused.
  TooLarge.SetSize(TetherProtocol::cMaxResourceValue + 1);
  EXPECT_FALSE(Client.Profile.SendStream(To, "SceneUpdate", TooLarge));
  EXPECT_FALSE(Client.Profile.SendString(To, std::string(256, 'h'), "hint too long"));
  // 0xC3 opens a two-byte UTF-8 sequence, and its second byte is absent.
  EXPECT_FALSE(Client.Profile.SendString(To, "Note", "\xC3")); // not UTF-8

  // Two sends carried this hint, but only the stroke may arrive; its size then shows that it came
  // whole.
  ASSERT_TRUE(WaitFor([&] { return CountHint(Desktop.Received(), "SceneUpdate") == 1; }));
  EXPECT_EQ(Desktop.Received().front().Bytes.size(), 12u + 8u * 1'000'000u);
}

// The same target is tried once known from discovery only and once paired, so what is still
// lacking the second time is the connection.
TEST(TetherLink, SendingWithoutAConnectionFails) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  const auto Found = Client.Discover({&Desktop});
  ASSERT_TRUE(Found && Found->size() == 1);
  const auto Target = Found->front().Profiles.at(0);
  EXPECT_FALSE(Client.Profile.SendString(Target, "Note", "not paired"));
  ASSERT_TRUE(Client.Manager.PairManager(Found->front()));
  EXPECT_FALSE(Client.Profile.SendString(Target, "Note", "paired, not connected"));
  EXPECT_TRUE(Desktop.Received().empty());
}

TEST(TetherLink, PairingByAddressAloneWorksAndAStaleIdentityIsRefused) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  TTetheringManagerInfo Typed;
  Typed.Address = "127.0.0.1";
  Typed.TcpPort = Desktop.Manager.TcpPort();
  // The address and port are right but the identity belongs to no running manager, like one
  // remembered from an earlier start.
  Typed.ManagerIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  EXPECT_FALSE(Client.Manager.PairManager(Typed));
  // An empty identity accepts whichever manager answers at the address; the real identifier is
  // learned while pairing, as checked below.
  Typed.ManagerIdentifier.clear();
  EXPECT_TRUE(Client.Manager.PairManager(Typed));
  EXPECT_TRUE(Client.Manager.PairManager(Typed)); // again: the same pairing, not a second one
  ASSERT_EQ(Client.Manager.PairedManagers().size(), 1u);
  EXPECT_EQ(Client.Manager.PairedManagers()[0].ManagerIdentifier, Desktop.Manager.Identifier());
  WaitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(Desktop.Manager.PairedManagers().size(), 1u);
  // Neither the refused attempt nor the repeated pairing may cost a session on either side.
  EXPECT_EQ(Client.Lost + Desktop.Lost, 0);
}

// What each side sees when a session ends, by how it ends.
struct TEndCase {
  const char *Name;
  // Ends the session from the client's side; the two counts below are what the desktop must then
  // have seen.
  std::function<void(TPeer &Client, TDesktop &Desktop)> End;
  int UnPairs; ///< OnUnPairManager raised on the desktop
  int Lost;    ///< OnLostConnection raised on the desktop
};

// Each row raises exactly one of the two events on the desktop, which is why the test can wait for
// their sum to leave 0.
const TEndCase cEndCases[] = {
    {"unpair", [](TPeer &Client, TDesktop &) { Client.Manager.UnPairManager(Client.Manager.PairedManagers().at(0)); }, 1, 0},
    {"client disabled", [](TPeer &Client, TDesktop &) { Client.Manager.SetEnabled(false); }, 0, 1},
};

// googletest finds this overload by argument lookup and prints the row's name; otherwise it would
// dump the struct's bytes.
void PrintTo(const TEndCase &Case, std::ostream *Out) { *Out << Case.Name; }

class TetherEnd : public ::testing::TestWithParam<TEndCase> {};

TEST_P(TetherEnd, OnlyAnExplicitUnpairRaisesOnUnPairManager) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  ASSERT_EQ(Desktop.Manager.PairedManagers().size(), 1u);
  GetParam().End(Client, Desktop);
  // Waits for whichever event comes first. The pause after it leaves time for a wrong second one,
  // which the exact counts then catch.
  ASSERT_TRUE(WaitFor([&] { return Desktop.UnPairs + Desktop.Lost > 0; }));
  WaitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(Desktop.UnPairs, GetParam().UnPairs);
  // Unlike the connect handlers, OnUnPairManager must run on the owner's thread.
  EXPECT_EQ(Desktop.UnPairsOffOwner, 0);
  EXPECT_EQ(Desktop.Lost, GetParam().Lost);
  // A lost connection clears the pairing just as an unpair does, so a client that returns has to
  // pair again.
  EXPECT_TRUE(Desktop.Manager.PairedManagers().empty());
  EXPECT_TRUE(Desktop.Manager.RemoteProfiles().empty());
  EXPECT_EQ(Client.UnPairs + Client.Lost, 0); // the side that ends raises nothing
}

// googletest allows no spaces in parameter names, while rows have names such as "client disabled",
// so the names go through CaseName.
INSTANTIATE_TEST_SUITE_P(Ends, TetherEnd, ::testing::ValuesIn(cEndCases), CaseName<::testing::TestParamInfo<TEndCase>>);

TEST(TetherLink, AClientManagerDestroyedIsALostConnection) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  // Held by pointer so that the whole peer can be destroyed in the middle of the test.
  auto Client = std::make_unique<TPeer>();
  ASSERT_TRUE(Client->PairAndConnect(Desktop));
  Client.reset();
  ASSERT_TRUE(WaitFor([&] { return Desktop.Lost == 1; }));
  EXPECT_EQ(Desktop.UnPairs, 0);
}

TEST(TetherLink, ASilentPeerIsDeclaredLostAfterTheIdleLimit) {
  auto Settings = TestSettings();
  // The limit spans three ping intervals, so a peer with these settings may have a ping delayed
  // without being taken for lost.
  Settings.Timeouts.IdleLimit = std::chrono::milliseconds(300);
  Settings.Timeouts.PingInterval = std::chrono::milliseconds(100);
  TPeer Desktop("Tolvane", Settings);
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  // The client pings every 20 s by default, so the desktop hears nothing in 300 ms.
  ASSERT_TRUE(WaitFor([&] { return Desktop.Lost == 1; }));
  EXPECT_EQ(Desktop.UnPairs, 0);
  // A peer that pings in time stays paired.
  TPeer Lively("Tolvane", Settings);
  // Both ends get the short settings here, so each pings well within the other's limit.
  TPeer Partner("Tolvane", Settings);
  ASSERT_TRUE(Partner.PairAndConnect(Lively));
  // 700 ms is more than twice the 300 ms limit, long enough for a peer that is not heard to be
  // declared lost.
  WaitFor([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(Lively.Lost + Partner.Lost, 0);
}

} // namespace

namespace {

TEST(TetherLink, AHandlerThatRaisesIsReportedOnOneLineAndTheLinkGoesOn) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  // Atomic because the handler counts on the desktop's thread while the test's thread polls it.
  std::atomic<int> Good{0};
  // Replaced before the client connects, so no resource reaches the earlier handler. "Bad" throws
  // before the count, so Good counts only what was handled.
  Desktop.Profile.OnResourceReceived = [&](TTetheringAppProfile &, const TRemoteResource &Resource) {
    if (Resource.Hint == "Bad")
      throw std::runtime_error("cannot decode");
    ++Good;
  };
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  ::testing::internal::CaptureStderr();
  const auto Bad = Client.Profile.SendString(Client.FirstRemote(), "Bad", "x");
  EXPECT_EQ(Bad.Outcome, TSendOutcome::soAnswered);
  EXPECT_EQ(Bad.Status, TResourceStatus::rsFailed); // the sender hears that it failed
  EXPECT_TRUE(Client.SendUpdates(Client.FirstRemote(), 2));
  // Kept in a variable and checked later: an ASSERT here could return while stderr is still
  // captured.
  const bool Arrived = WaitFor([&] { return Good == 2; });
  const auto Errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Arrived);
  // Compared whole, so a second line or any other output to stderr during the capture would fail
  // the test too.
  EXPECT_EQ(Errors, "tether: OnResourceReceived handler raised: cannot decode\n");
}

} // namespace
