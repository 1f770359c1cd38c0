// SPDX-License-Identifier: GPL-3.0-or-later
// Admission over loopback managers: strangers change nothing, a code admits, a remembered
// device proves itself on reconnect and its session ends when it is forgotten, guessing is
// bounded, an impostor gains nothing.
#include "TetherPeer.h"

#include "admission/ClientKeyring.h"
#include "admission/DeviceStore.h"
#include "tether/Protocol.h"
#include "tether/TetherCore.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace TetherProtocol;

namespace {

QByteArray DeviceId(char Fill) { return QByteArray(16, Fill); }

TWireId ArrayOf(char Fill) {
  TWireId Id{};
  Id.fill(static_cast<std::uint8_t>(Fill));
  return Id;
}

// A desktop thread with a gate over a store in a temporary folder.
struct TGuardedDesktop {
  explicit TGuardedDesktop(TAdmissionLimits Limits = {})
      : Store(std::make_unique<TDeviceStore>(Folder.filePath("desktop/admission.json"))),
        Gate(std::make_shared<TAdmissionGate>(*Store, Limits)) {
    Desktop.Manager.SetAdmissionGate(Gate);
    Desktop.Manager.OnAdmissionCode = [this](TTetheringManager &, const std::optional<TPendingCode> &Code) {
      const std::lock_guard Lock(Mutex);
      Codes.push_back(Code);
    };
  }
  std::vector<std::optional<TPendingCode>> ShownCodes() {
    const std::lock_guard Lock(Mutex);
    return Codes;
  }
  // What the desktop's thread writes into is declared first, so it outlives that thread.
  std::mutex Mutex;
  std::vector<std::optional<TPendingCode>> Codes;
  QTemporaryDir Folder;
  std::unique_ptr<TDeviceStore> Store;
  std::shared_ptr<TAdmissionGate> Gate;
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
};

TTetheringManagerInfo DesktopOf(TPeer &Client) { return Client.Manager.PairedManagers().at(0); }

TAdmitResult Ask(TPeer &Client, const QByteArray &Device) {
  return Client.Manager.Admit(DesktopOf(Client), {TAdmitMethod::amAsk, Device, {}, {}});
}

TAdmitResult AnswerCode(TPeer &Client, const QByteArray &Device, const QString &Code) {
  return Client.Manager.Admit(DesktopOf(Client), {TAdmitMethod::amCode, Device, {}, Code});
}

TSendResult SendOne(TPeer &Client) {
  TMemoryStream Stream;
  const std::uint8_t Byte = 1;
  Stream.Write(&Byte, 1);
  return Client.Profile.SendStream(Client.FirstRemote(), "SceneUpdate", Stream);
}

/// Admits Client by the code the desktop shows; returns the secret it agreed.
QByteArray AdmitByCode(TGuardedDesktop &Guarded, TPeer &Client, const QByteArray &Device) {
  EXPECT_EQ(Ask(Client, Device).Status, TAdmissionStatus::asCodeShown);
  // As a person does: the code is read off the banner once it is there, then answered.
  EXPECT_TRUE(WaitFor([&] {
    const auto Codes = Guarded.ShownCodes();
    return !Codes.empty() && Codes.back();
  }));
  const auto Shown = Guarded.Gate->Pending();
  EXPECT_TRUE(Shown);
  const auto Answer = AnswerCode(Client, Device, Shown ? Shown->Code : QString());
  EXPECT_EQ(Answer.Status, TAdmissionStatus::asAdmitted);
  // The code exchange gave both sides the same secret, which never crossed the network.
  const auto Kept = Guarded.Store->Find(Device);
  EXPECT_TRUE(Kept && Kept->Secret == Answer.Secret && Answer.Secret.size() == 32);
  return Answer.Secret;
}

TEST(TetherAdmission, AStrangerLearnsTheNameButChangesNothingAndItsUnpairIsHarmless) {
  EnsureApplication();
  TGuardedDesktop Guarded;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
  ASSERT_TRUE(WaitFor([&] { return CountHint(Client.Received(), "DesktopName") == 1; }));
  const auto Challenge = Client.Manager.Challenge(DesktopOf(Client));
  ASSERT_TRUE(Challenge);
  EXPECT_FALSE(Challenge->OpenBoard);
  EXPECT_EQ(Challenge->BoardId, Guarded.Store->BoardId());

  const auto Sent = SendOne(Client);
  EXPECT_EQ(Sent.Outcome, TSendOutcome::soAnswered);
  EXPECT_EQ(Sent.Status, TResourceStatus::rsNotAdmitted);
  EXPECT_EQ(Guarded.Desktop.Manager.WaitingManagers().size(), 1u);

  Client.Manager.UnPairManager(DesktopOf(Client));
  ASSERT_TRUE(WaitFor([&] { return Guarded.Desktop.Lost == 1; }));
  EXPECT_EQ(Guarded.Desktop.UnPairs, 0);
  EXPECT_EQ(CountHint(Guarded.Desktop.Received(), "SceneUpdate"), 0u);
}

TEST(TetherAdmission, TheCodeAdmitsAndTheDeviceIsRememberedOnItsNextSession) {
  EnsureApplication();
  TGuardedDesktop Guarded;
  const QByteArray Device = DeviceId('d');
  // The client's install keeps its certificate across runs, as it keeps its secret.
  auto ClientSettings = TestSettings();
  ClientSettings.IdentityPath = Guarded.Folder.filePath("client/certificate.json").toStdString();
  QByteArray Secret;
  {
    TPeer Client("Tolvane", ClientSettings);
    ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
    EXPECT_EQ(AnswerCode(Client, Device, "000000").Status, TAdmissionStatus::asNoCodePending);
    Secret = AdmitByCode(Guarded, Client, Device);
    ASSERT_EQ(Secret.size(), 32);
    EXPECT_TRUE(SendOne(Client).Applied());
    ASSERT_TRUE(WaitFor([&] { return CountHint(Guarded.Desktop.Received(), "SceneUpdate") == 1; }));
    // The banner showed the code with the client's name, and was taken down when answered.
    ASSERT_TRUE(WaitFor([&] { return Guarded.ShownCodes().size() == 2; }));
    ASSERT_TRUE(Guarded.ShownCodes()[0]);
    EXPECT_EQ(Guarded.ShownCodes()[0]->DeviceName, "TetheringManager");
    EXPECT_FALSE(Guarded.ShownCodes()[1]);
  }
  // Another install that learnt the device's id and secret shows its own certificate: refused
  // in words, the proof untested.
  {
    TPeer Elsewhere;
    ASSERT_TRUE(Elsewhere.PairAndConnect(Guarded.Desktop));
    EXPECT_EQ(Elsewhere.Manager.Admit(DesktopOf(Elsewhere), {TAdmitMethod::amProof, Device, Secret, {}}).Status,
              TAdmissionStatus::asCertificateChanged);
    EXPECT_EQ(SendOne(Elsewhere).Status, TResourceStatus::rsNotAdmitted);
  }
  // A new run of the client: a new manager id, the same device, secret and certificate. No code.
  TPeer Again("Tolvane", ClientSettings);
  ASSERT_TRUE(Again.PairAndConnect(Guarded.Desktop));
  EXPECT_EQ(Again.Manager.Admit(DesktopOf(Again), {TAdmitMethod::amProof, Device, QByteArray(32, 'x'), {}}).Status,
            TAdmissionStatus::asWrongProof);
  EXPECT_EQ(Again.Manager.Admit(DesktopOf(Again), {TAdmitMethod::amProof, Device, Secret, {}}).Status,
            TAdmissionStatus::asAdmitted);
  EXPECT_TRUE(SendOne(Again).Applied());
  // Forgotten on the desktop: its open session ends at once, as an unpair the device hears;
  // a stranger's session stays, and the desktop raises nothing.
  TPeer Stranger;
  ASSERT_TRUE(Stranger.PairAndConnect(Guarded.Desktop));
  const int LostBefore = Guarded.Desktop.Lost;
  Guarded.Store->ForgetAll();
  const auto Ended = Guarded.Desktop.Manager.EndSessionsOf(Device);
  ASSERT_EQ(Ended.size(), 1u);
  EXPECT_EQ(Ended[0].ManagerIdentifier, Again.Manager.Identifier());
  const auto Paired = Guarded.Desktop.Manager.PairedManagers();
  ASSERT_EQ(Paired.size(), 1u);
  EXPECT_EQ(Paired[0].ManagerIdentifier, Stranger.Manager.Identifier());
  ASSERT_TRUE(WaitFor([&] { return Again.UnPairs == 1; }));
  EXPECT_EQ(Again.Lost, 0);
  EXPECT_TRUE(Again.Manager.PairedManagers().empty());
  EXPECT_TRUE(Again.Manager.RemoteProfiles().empty());
  EXPECT_TRUE(Guarded.Desktop.Manager.EndSessionsOf(Device).empty());
  EXPECT_EQ(Guarded.Desktop.UnPairs, 0);
  EXPECT_EQ(Guarded.Desktop.Lost, LostBefore);
  EXPECT_EQ(CountHint(Guarded.Desktop.Received(), "SceneUpdate"), 2u);
  // Its next session is told it is unknown and must ask again.
  TPeer Third;
  ASSERT_TRUE(Third.PairAndConnect(Guarded.Desktop));
  EXPECT_EQ(Third.Manager.Admit(DesktopOf(Third), {TAdmitMethod::amProof, Device, Secret, {}}).Status,
            TAdmissionStatus::asUnknownDevice);
}

TEST(TetherAdmission, FiveWrongCodesEndTheAttemptAndHoldTheAddressOff) {
  EnsureApplication();
  TGuardedDesktop Guarded({std::chrono::milliseconds(120000), 5, std::chrono::milliseconds(400)});
  Guarded.Gate->SetFixedCode("424242");
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
  const QByteArray Device = DeviceId('g');
  EXPECT_EQ(Ask(Client, Device).TriesLeft, 5);
  for (int Left = 4; Left >= 1; --Left) {
    const auto Answer = AnswerCode(Client, Device, "111111");
    EXPECT_EQ(Answer.Status, TAdmissionStatus::asWrongCode);
    EXPECT_EQ(Answer.TriesLeft, Left);
  }
  EXPECT_EQ(AnswerCode(Client, Device, "111111").Status, TAdmissionStatus::asHeldOff);
  EXPECT_FALSE(Guarded.Gate->Pending());
  // Even the right code is refused while held off.
  EXPECT_EQ(Ask(Client, Device).Status, TAdmissionStatus::asHeldOff);
  EXPECT_EQ(AnswerCode(Client, Device, "424242").Status, TAdmissionStatus::asHeldOff);
  WaitFor([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(Ask(Client, Device).Status, TAdmissionStatus::asCodeShown);
  EXPECT_EQ(AnswerCode(Client, Device, "424242").Status, TAdmissionStatus::asAdmitted);
}

TEST(TetherAdmission, AnExpiredCodeIsTakenDown) {
  EnsureApplication();
  TGuardedDesktop Guarded({std::chrono::milliseconds(300), 5, std::chrono::milliseconds(60000)});
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
  ASSERT_EQ(Ask(Client, DeviceId('e')).Status, TAdmissionStatus::asCodeShown);
  // The banner is told what is on show when it takes the telling: at last, nothing.
  EXPECT_TRUE(WaitFor([&] {
    const auto Codes = Guarded.ShownCodes();
    return !Codes.empty() && !Codes.back();
  }));
  EXPECT_EQ(AnswerCode(Client, DeviceId('e'), "000000").Status, TAdmissionStatus::asNoCodePending);
}

TEST(TetherAdmission, AnImpostorWithAnAdmittedIdNeitherReplacesItsSessionNorGainsAnything) {
  EnsureApplication();
  TGuardedDesktop Guarded;
  TPeer Honest;
  ASSERT_TRUE(Honest.PairAndConnect(Guarded.Desktop));
  AdmitByCode(Guarded, Honest, DeviceId('h'));
  const auto Target = IdFromText(Guarded.Desktop.Manager.Identifier());
  const auto HonestId = IdFromText(Honest.Manager.Identifier());
  const auto HonestProfile = IdFromText(Honest.Profile.Info().ProfileIdentifier);
  const auto DesktopProfile = IdFromText(Guarded.Desktop.Profile.Info().ProfileIdentifier);

  QSslSocket Impostor;
  ASSERT_TRUE(ConnectTls(Impostor, Guarded.Desktop.Manager.TcpPort(), QStringLiteral("127.0.0.9")));
  const auto Write = [&](const TBytes &Bytes) {
    Impostor.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
  };
  Write(EncodeGreeting(TFrameType::ftHello, {{HonestId, 0, "TetheringManager", {{HonestProfile, "Tolvane", "P"}}}, Target}));
  TBytes Buffer;
  ASSERT_TRUE(NextFrameOf(Impostor, Buffer, TFrameType::ftChallenge));
  Write(EncodeConnect({{HonestProfile, "Tolvane", "P"}, DesktopProfile}));
  ASSERT_TRUE(NextFrameOf(Impostor, Buffer, TFrameType::ftConnected));
  // Its proof is a guess, over a certificate of its own: refused for the certificate before
  // the guess is looked at. Then it draws and unpairs in the honest device's name.
  TAdmit Guess{ArrayOf('h'), {}, TAdmitMethod::amProof, {}};
  Write(EncodeAdmit(Guess));
  const auto Refused = NextFrameOf(Impostor, Buffer, TFrameType::ftAdmission);
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asCertificateChanged));
  auto Resource = EncodeResourceHead(1, HonestProfile, DesktopProfile, TResourceType::rtStream, "SceneUpdate", 1);
  Resource.push_back(1);
  Write(Resource);
  const auto Ack = NextFrameOf(Impostor, Buffer, TFrameType::ftAck);
  ASSERT_TRUE(Ack);
  EXPECT_EQ(Ack->at(4), static_cast<std::uint8_t>(TResourceStatus::rsNotAdmitted));
  Write(EncodeEmpty(TFrameType::ftUnpair));
  Impostor.waitForBytesWritten(1000);
  ASSERT_TRUE(WaitFor([&] {
    Impostor.waitForReadyRead(5);
    Impostor.readAll();
    return Impostor.state() == QAbstractSocket::UnconnectedState;
  }));

  // The honest session goes on: its next stroke is applied, nothing was cleared or lost.
  EXPECT_TRUE(SendOne(Honest).Applied());
  EXPECT_EQ(Guarded.Desktop.UnPairs, 0);
  EXPECT_EQ(Guarded.Desktop.Lost, 0);
  EXPECT_EQ(Honest.Lost, 0);
  EXPECT_EQ(CountHint(Guarded.Desktop.Received(), "SceneUpdate"), 1u);
}

TEST(TetherAdmission, AnOpenBoardAdmitsEveryoneWithoutACode) {
  EnsureApplication();
  TGuardedDesktop Guarded;
  Guarded.Gate->SetOpenBoard(true);
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
  const auto Challenge = Client.Manager.Challenge(DesktopOf(Client));
  ASSERT_TRUE(Challenge);
  EXPECT_TRUE(Challenge->OpenBoard);
  EXPECT_TRUE(SendOne(Client).Applied());
  Client.Manager.UnPairManager(DesktopOf(Client));
  ASSERT_TRUE(WaitFor([&] { return Guarded.Desktop.UnPairs == 1; }));
}

TEST(TetherAdmission, SecretsFilesAreReadableByTheirOwnerOnly) {
  EnsureApplication();
  TGuardedDesktop Guarded;
  TClientKeyring Keyring(Guarded.Folder.filePath("client/admission.json"));
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Guarded.Desktop));
  const auto Secret = AdmitByCode(Guarded, Client, Keyring.DeviceId());
  Keyring.Remember(Guarded.Store->BoardId(), "desk", Secret, {});
  for (const char *Name : {"desktop/admission.json", "client/admission.json"}) {
    struct stat Info {};
    ASSERT_EQ(::stat(Guarded.Folder.filePath(Name).toLocal8Bit().constData(), &Info), 0) << Name;
    EXPECT_EQ(Info.st_mode & 0777, 0600u) << Name;
  }
  // Both sides read back what they kept.
  EXPECT_EQ(TClientKeyring(Guarded.Folder.filePath("client/admission.json")).SecretFor(Guarded.Store->BoardId()), Secret);
  EXPECT_TRUE(TDeviceStore(Guarded.Folder.filePath("desktop/admission.json")).Find(Keyring.DeviceId()));
}

} // namespace
