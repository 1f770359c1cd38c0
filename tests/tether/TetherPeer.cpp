// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers shared by the tethering tests: event loop, bounded waits and recording peers.
#include "TetherPeer.h"

#include "EventWait.h"

#include "rtl/Stream.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>

#include "tether/LanTls.h"

#include <algorithm>
#include <memory>

// Sets up tethering peers for tests, drives them through discovery, pairing, connecting and
// sending, and records what their events report. TPeer's constructor installs handlers that count
// or store each event. Tests then read the counters or take a copy of the list that fMutex guards.
// PairAndConnect has to come before sends to a profile it connects. TDesktop swaps in its own
// after-connect handler, and ConnectTls and NextFrameOf let a test speak the protocol over a bare
// socket.
void EnsureApplication() {
  static int Argc = 1;
  static char Name[] = "tether_test";
  static char *Argv[] = {Name, nullptr};
  // QCoreApplication keeps references to Argc and Argv, so these are static too and live as long
  // as the application does.
  static const auto App = std::make_unique<QCoreApplication>(Argc, Argv);
}

bool WaitFor(const std::function<bool()> &Done, std::chrono::milliseconds Limit) { return WaitUntil(Done, Limit); }

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

bool ConnectTls(QSslSocket &Socket, std::uint16_t Port, const QString &From) {
  static const TLanTls Tls({});
  Tls.Configure(Socket);
  // Binding before connecting fixes the source address the listener sees; port 0 lets the system
  // pick a free one.
  Socket.bind(QHostAddress(From), 0);
  Socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), Port);
  return Socket.waitForEncrypted(static_cast<int>(cWait.count()));
}

TTetheringSettings TestSettings() {
  auto Settings = TTetheringSettings::Loopback();
  Settings.Timeouts.Greeting = std::chrono::milliseconds(400);
  Settings.Timeouts.Request = cWait;
  Settings.MaxConnections = 8;
  return Settings;
}

// The comma expression creates the application before Manager is built. Manager is declared ahead
// of Profile, so it also exists by the time Profile is given it.
TPeer::TPeer(const std::string &Group, TTetheringSettings Settings)
    : Manager((EnsureApplication(), std::move(Settings))), Profile(Manager) {
  Manager.SetText("TetheringManager");
  Profile.SetText("TetheringAppProfile");
  Profile.SetGroup(Group);
  Profile.OnAfterConnectProfile = [this](TTetheringAppProfile &, const TTetheringProfileInfo &) {
    ++AfterConnects;
    if (OnOwner())
      ++AfterConnectsOnOwner;
  };
  Profile.OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    TReceived Item{Resource.Hint, Resource.Value.DataType, {}, OnOwner()};
    if (Resource.Value.DataType == TResourceType::rtString) {
      Item.Bytes = Resource.Value.AsString();
    } else {
      auto &Stream = Resource.Value.AsStream();
      // Rewinds first, so that the Size() bytes read below start at the beginning wherever the
      // stream was left.
      Stream.SetPosition(0);
      Item.Bytes.resize(static_cast<std::size_t>(Stream.Size()));
      Stream.ReadBuffer(Item.Bytes.data(), Stream.Size());
    }
    // The delay comes before the item is stored, so a slow handler's item shows up in Received()
    // only once the delay is over.
    if (const auto Delay = HandlerDelay.load(); Delay.count() > 0)
      QThread::msleep(static_cast<unsigned long>(Delay.count()));
    // A refused resource is still recorded below, so Received() lists refusals as well.
    if (RefuseWith.load() != TResourceStatus::rsApplied)
      Resource.Refuse(RefuseWith.load());
    // Taken only after the sleep, so a test calling Received() is not held up for the length of
    // HandlerDelay.
    const std::lock_guard Lock(fMutex);
    fReceived.push_back(std::move(Item));
  };
  Manager.OnUnPairManager = [this](TTetheringManager &, const TTetheringManagerInfo &) {
    ++UnPairs;
    UnPairsOffOwner += OnOwner() ? 0 : 1;
  };
  Manager.OnLostConnection = [this](TTetheringManager &, const TTetheringManagerInfo &) { ++Lost; };
  Manager.OnEndManagersDiscovery = [this](TTetheringManager &, const TTetheringManagerInfoList &Found) {
    Discovered = Found;
  };
}

std::optional<TTetheringManagerInfoList> TPeer::Discover(const std::vector<const TPeer *> &Targets,
                                                         std::chrono::milliseconds Listen) {
  TDiscoveryOptions Options;
  Options.Broadcast = false; // unit tests stay on loopback
  Options.Timeout = Listen;
  for (const auto *Target : Targets)
    Options.Targets.push_back({"127.0.0.1", Target->Manager.DiscoveryPort()});
  // Clears the result of an earlier round, which would otherwise end the wait at once.
  Discovered.reset();
  Manager.DiscoverManagers(Options);
  // Waits for the end-of-discovery event, with cWait on top of the listening time: 300 ms of
  // listening gives 3300 ms at most. Without the event the result is nullopt, which differs from
  // an empty list.
  WaitFor([this] { return Discovered.has_value(); }, Listen + cWait);
  return Discovered;
}

bool TPeer::PairAndConnect(TPeer &Other) {
  const auto Found = Discover({&Other});
  // Exactly one manager must have answered, and pairing must succeed before a connection is tried.
  if (!Found || Found->size() != 1 || !Manager.PairManager(Found->front()))
    return false;
  // Connects to the first remote profile whose group equals this peer's own; with no such profile
  // the result is false.
  for (const auto &Remote : Found->front().Profiles)
    if (Remote.ProfileGroup == Profile.Group())
      return Profile.Connect(Remote);
  return false;
}

bool TPeer::SendUpdates(const TTetheringProfileInfo &To, int Count, int First) {
  bool All = true;
  for (int i = First; i < First + Count; ++i) {
    const std::string Bytes = "update " + std::to_string(i);
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    // SendStream stands left of && so that it still runs after an earlier failure. With First 5
    // and Count 3, "update 5" to "update 7" are all sent, and one failure makes the result false.
    All = Profile.SendStream(To, "SceneUpdate", Stream) && All;
  }
  return All;
}

std::vector<TReceived> TPeer::Received() const {
  const std::lock_guard Lock(fMutex);
  return fReceived;
}

TDesktop::TDesktop(TTetheringSettings Settings) : TPeer("Tolvane", std::move(Settings)) {
  // Replaces the handler TPeer's constructor set, so the two counters are kept up here again.
  Profile.OnAfterConnectProfile = [this](TTetheringAppProfile &Sender, const TTetheringProfileInfo &AProfileInfo) {
    ++AfterConnects;
    if (OnOwner())
      ++AfterConnectsOnOwner;
    if (Sender.Manager().RemoteProfiles().empty())
      ++ProfilesSeenEmpty;
    // Sends from inside the handler; the name ends in the first eight characters of the
    // identifier, or all of it when shorter.
    if (Sender.SendString(AProfileInfo, "DesktopName", "desk-" + AProfileInfo.ProfileIdentifier.substr(0, 8)))
      ++NameSendsQueued;
  };
}

// The application is made on the calling thread, before the base class receives the factory. Left
// to TPeer's constructor, it could be created on whichever thread runs the factory.
TDesktopThread::TDesktopThread(const TTetheringSettings &Settings)
    : TOnOwnThread((EnsureApplication(), [Settings] { return std::make_unique<TDesktop>(Settings); })) {}

std::size_t CountHint(const std::vector<TReceived> &Items, const std::string &Hint) {
  return static_cast<std::size_t>(
      std::count_if(Items.begin(), Items.end(), [&](const TReceived &Item) { return Item.Hint == Hint; }));
}

std::optional<TetherProtocol::TBytes> NextFrameOf(QIODevice &Socket, TetherProtocol::TBytes &Buffer,
                                                  TetherProtocol::TFrameType Type) {
  using namespace TetherProtocol;
  std::optional<TBytes> Found;
  WaitFor([&] {
    if (Found)
      return true; // asked again once done: the next frame stays for the next call
    Socket.waitForReadyRead(5);
    const QByteArray Got = Socket.readAll();
    Buffer.insert(Buffer.end(), Got.begin(), Got.end());
    // One read may bring several frames, so parsing goes on until no complete frame is left. Bytes
    // of a partial frame stay in Buffer for the next round.
    for (auto Parse = ParseFrame(Buffer); Parse.Status == TFrameStatus::fsComplete; Parse = ParseFrame(Buffer)) {
      const bool Match = Parse.Frame.Type == Type;
      if (Match)
        Found = TBytes(Parse.Frame.Body.begin(), Parse.Frame.Body.end());
      // Removes the frame whether it matched or not, after its body was copied out. Frames behind
      // a match stay in Buffer for the next call.
      Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Parse.Consumed));
      if (Match)
        return true;
    }
    return false;
  });
  return Found;
}
