// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop that lies in the code exchange: it welcomes and challenges a client as a real
// one does, then answers its share with a share that is no point, or with a point of a code
// it does not know, and says "admitted" to whatever confirmation follows. The client is never
// admitted, keeps no secret and confirms nothing a guess could be tested against.
#include "TetherPeer.h"

#include "admission/CodeExchange.h"
#include "tether/LanTls.h"
#include "tether/Protocol.h"
#include "tether/TetherCore.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace TetherProtocol;

namespace {

// What the liar answers a client's code exchange with: the share and MAC of its ADMISSION.
using TLie = std::function<TAdmission()>;

class TLyingDesktop final : public QTcpServer {
public:
  explicit TLyingDesktop(TLie Lie) : fLie(std::move(Lie)) { listen(QHostAddress::LocalHost, 0); }

  std::atomic<bool> ClientClosed{false};
  std::atomic<bool> ConfirmationSent{false};   ///< the client sent a confirmation
  std::atomic<bool> ConfirmationNonZero{false}; ///< … and it was not all zeros

protected:
  void incomingConnection(qintptr Descriptor) override {
    auto Socket = std::make_unique<QSslSocket>();
    if (!Socket->setSocketDescriptor(Descriptor))
      return;
    fTls.Configure(*Socket);
    QSslSocket *Raw = Socket.get();
    connect(Raw, &QSslSocket::readyRead, Raw, [this, Raw] { Read(*Raw); });
    connect(Raw, &QSslSocket::disconnected, Raw, [this] { ClientClosed = true; });
    Raw->startServerEncryption();
    fSockets.push_back(std::move(Socket));
  }

private:
  void Write(QSslSocket &Socket, const TBytes &Bytes) {
    Socket.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
  }

  void Read(QSslSocket &Socket) {
    const QByteArray Bytes = Socket.readAll();
    fBuffer.insert(fBuffer.end(), Bytes.begin(), Bytes.end());
    for (;;) {
      const auto Parse = ParseFrame(fBuffer);
      if (Parse.Status != TFrameStatus::fsComplete)
        return;
      Answer(Socket, Parse.Frame);
      fBuffer.erase(fBuffer.begin(), fBuffer.begin() + static_cast<std::ptrdiff_t>(Parse.Consumed));
    }
  }

  void Answer(QSslSocket &Socket, const TFrameView &Frame) {
    if (Frame.Type == TFrameType::ftHello) {
      const auto Hello = DecodeGreeting(Frame.Body);
      if (!Hello)
        return;
      const TWireIdentity Me{RandomId(), serverPort(), "liar", {{RandomId(), "Tolvane", "desktop"}}};
      Write(Socket, EncodeGreeting(TFrameType::ftWelcome, {Me, Hello->Identity.ManagerId}));
      Write(Socket, EncodeChallenge({RandomId(), {}, false}));
      return;
    }
    if (Frame.Type != TFrameType::ftAdmit)
      return;
    const auto Admit = DecodeAdmit(Frame.Body);
    if (!Admit)
      return;
    switch (Admit->Method) {
    case TAdmitMethod::amCode:
      Write(Socket, EncodeAdmission(fLie()));
      break;
    case TAdmitMethod::amConfirm:
      ConfirmationSent = true;
      ConfirmationNonZero = Admit->Mac != TMac{};
      Write(Socket, EncodeAdmission({static_cast<std::uint8_t>(TAdmissionStatus::asAdmitted), 0}));
      break;
    default:
      Write(Socket, EncodeAdmission({static_cast<std::uint8_t>(TAdmissionStatus::asCodeShown), 3}));
      break;
    }
  }

  const TLie fLie;
  const TLanTls fTls{{}};
  std::vector<std::unique_ptr<QSslSocket>> fSockets;
  TBytes fBuffer;
};

TAdmission Exchanged(const TShare &Share) {
  return {static_cast<std::uint8_t>(TAdmissionStatus::asCodeExchanged), 0, Share, TMac{}};
}

// A point of the curve that a desktop without the code can make: an exchange over another code.
TShare OtherCodesShare() {
  const auto Side = Admission::TCodeExchange::Start(Admission::TCodeExchange::TRole::crDesktop, QStringLiteral("000000"),
                                                    {QByteArray(16, 'b'), QByteArray(16, 'd'), QByteArray(16, 'n'),
                                                     QByteArray(16, 'c')});
  TShare Share{};
  std::memcpy(Share.data(), Side->Share().constData(), Share.size());
  return Share;
}

struct TLieCase {
  const char *Name;
  TLie Lie;
  bool ClientCloses; ///< the share is no point: the client ends the session on it
};

class TetherHostileDesktop : public ::testing::TestWithParam<TLieCase> {};

TEST_P(TetherHostileDesktop, TheClientIsNeitherAdmittedNorGivesAConfirmationAway) {
  EnsureApplication();
  TOnOwnThread<TLyingDesktop> Liar([] { return std::make_unique<TLyingDesktop>(GetParam().Lie); });
  TPeer Client;
  ASSERT_TRUE(Client.Manager.PairManager({{}, {}, "127.0.0.1", Liar->serverPort(), 0, {}}));
  ASSERT_TRUE(WaitFor([&] { return !Client.Manager.PairedManagers().empty(); }));
  const auto Result = Client.Manager.Admit(Client.Manager.PairedManagers().at(0),
                                           {TAdmitMethod::amCode, QByteArray(16, '\x05'), {}, QStringLiteral("123456")});
  EXPECT_NE(Result.Status, TAdmissionStatus::asAdmitted);
  EXPECT_TRUE(Result.Secret.isEmpty());
  EXPECT_FALSE(Liar->ConfirmationNonZero.load()); // nothing keyed by the code went out
  if (GetParam().ClientCloses) {
    EXPECT_TRUE(WaitFor([&] { return Liar->ClientClosed.load(); }));
    EXPECT_FALSE(Liar->ConfirmationSent.load());
  } else {
    EXPECT_TRUE(Liar->ConfirmationSent.load());
    EXPECT_EQ(Result.Status, TAdmissionStatus::asWrongCode); // "admitted" by a desktop that showed no code
  }
}

TShare NotOnTheCurve() {
  TShare Share{};
  Share[0] = 0x04;
  Share[64] = 0x01;
  return Share;
}

INSTANTIATE_TEST_SUITE_P(Lies, TetherHostileDesktop,
                         ::testing::Values(TLieCase{"an all zero share", [] { return Exchanged({}); }, true},
                                           TLieCase{"a share off the curve", [] { return Exchanged(NotOnTheCurve()); }, true},
                                           TLieCase{"a share of another code", [] { return Exchanged(OtherCodesShare()); }, false}),
                         [](const auto &Info) { return CaseName(Info); });

} // namespace
