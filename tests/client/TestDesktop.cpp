// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process test desktop: its manager and profile live on its own thread.
#include "TestDesktop.h"

#include "tether/JobQueue.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

namespace {

// Loopback with fixed ports, picked free now, so that the desktop can listen again on them.
TTetheringSettings FixedPorts() {
  auto Settings = TTetheringSettings::Loopback();
  QUdpSocket Udp;
  QTcpServer Tcp;
  // Port 0 lets the system choose. Both sockets stay bound until the function returns, so the
  // ports are read while held and are free again before the manager is built.
  Udp.bind(QHostAddress::LocalHost, 0);
  Tcp.listen(QHostAddress::LocalHost, 0);
  Settings.DiscoveryPort = Udp.localPort();
  Settings.TcpPort = Tcp.serverPort();
  return Settings;
}

} // namespace

// Manager comes first because Profile is built with it; members are destroyed in reverse order, so
// Profile goes first.
struct TTestDesktop::TParts {
  TTetheringManager Manager{FixedPorts()};
  TTetheringAppProfile Profile{Manager};
};

TTestDesktop::TTestDesktop(std::string Name) : fName(std::move(Name)), fAnchor(std::make_unique<TJobQueue>()) {
  fThread.start();
  fAnchor->moveToThread(&fThread);
  // Ports picked free may be taken before the desktop binds them (another test's connection
  // can get one as its own port): it picks again.
  for (int Tries = 5;; --Tries) {
    // Builds the parts at most five times, as Tries runs from 5 down to 1. A port of 0 counts as a
    // failed bind, yet the fifth attempt is kept even then.
    RunOnOwnThread([this] { fParts = std::make_unique<TParts>(); });
    if ((fParts->Manager.TcpPort() != 0 && fParts->Manager.DiscoveryPort() != 0) || Tries == 1)
      break;
    RunOnOwnThread([this] { fParts.reset(); });
  }
  auto &Manager = fParts->Manager;
  auto &Profile = fParts->Profile;
  Manager.SetText("TetheringManager");
  Profile.SetText("TetheringAppProfile");
  Profile.SetGroup("Tolvane");
  Profile.OnAfterConnectProfile = [this](TTetheringAppProfile &Sender, const TTetheringProfileInfo &Remote) {
    // Counted before the name goes out, so ConnectCount also rises when none is announced.
    ++fConnects;
    if (fAnnounce)
      (void)Sender.SendString(Remote, "DesktopName", fName);
  };
  Profile.OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    if (Resource.Hint != "SceneUpdate" || Resource.Value.DataType != TResourceType::rtStream) {
      Resource.Refuse(TResourceStatus::rsUnknownHint);
      return;
    }
    TSceneAction Action;
    TScene::ActionFromStream(Action, Resource.Value.AsStream());
    std::size_t Kept = 0;
    {
      const std::lock_guard Lock(fMutex);
      // With room for 2, the third action finds 2 kept and is refused. The test and the push share
      // one lock, so ClearReceived cannot come between them; clearing makes room again.
      if (fReceived.size() >= fRoom) {
        Resource.Refuse(TResourceStatus::rsFull);
        return;
      }
      fReceived.push_back(std::move(Action));
      // Remembers the count this action brought about, so the comparison below needs no lock and
      // Received is not held up while connections drop.
      Kept = fReceived.size();
    }
    if (Kept == fDropAt.load()) {
      // Cleared first, so the drop happens once: Kept is at least 1 here and never matches 0.
      fDropAt = 0;
      fParts->Manager.SetEnabled(false);
      fParts->Manager.SetEnabled(true);
    }
  };
  Manager.OnUnPairManager = [this](TTetheringManager &, const TTetheringManagerInfo &) { ++Unpairs; };
}

TTestDesktop::~TTestDesktop() {
  // The parts end on the thread that built them, so this must come before quit, while that thread
  // still runs jobs.
  RunOnOwnThread([this] { fParts.reset(); });
  fThread.quit();
  fThread.wait();
}

void TTestDesktop::RunOnOwnThread(const std::function<void()> &Job) { fAnchor->RunAndWait(Job); }

void TTestDesktop::SetListening(bool Listening) {
  RunOnOwnThread([&] { fParts->Manager.SetEnabled(Listening); });
}

std::uint16_t TTestDesktop::DiscoveryPort() const { return fParts->Manager.DiscoveryPort(); }

std::uint16_t TTestDesktop::TcpPort() const { return fParts->Manager.TcpPort(); }

std::vector<TSceneAction> TTestDesktop::Received() const {
  const std::lock_guard Lock(fMutex);
  return fReceived;
}

void TTestDesktop::ClearReceived() {
  const std::lock_guard Lock(fMutex);
  fReceived.clear();
}

TDiscoveryOptions TTestDesktop::Discovery() const {
  TDiscoveryOptions Options;
  Options.Broadcast = false;
  Options.Targets = {{"127.0.0.1", DiscoveryPort()}};
  Options.Timeout = std::chrono::milliseconds(300);
  return Options;
}

void TTestDesktop::RequireCode(const QString &Code) {
  fStore = std::make_unique<TDeviceStore>(QString());
  fGate = std::make_shared<TAdmissionGate>(*fStore);
  fGate->SetFixedCode(Code);
  fParts->Manager.SetAdmissionGate(fGate);
}

std::optional<QString> TTestDesktop::CodeShown() const {
  // Without RequireCode there is no gate, which reads the same as no device asking.
  const auto Pending = fGate ? fGate->Pending() : std::nullopt;
  return Pending ? std::optional(Pending->Code) : std::nullopt;
}

TDeafDiscovery::TDeafDiscovery() { fSocket.bind(QHostAddress::LocalHost, 0); }

std::uint16_t UnusedTcpPort() {
  QTcpServer Server;
  Server.listen(QHostAddress::LocalHost, 0);
  // Read while still listening, as a closed server reports port 0; the return then frees it.
  return Server.serverPort();
}
