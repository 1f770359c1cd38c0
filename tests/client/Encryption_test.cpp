// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-send over encrypted sessions, as real processes against a test desktop on loopback,
// with someone on the path: a sniffer that keeps every byte, a man in the middle with
// certificates of its own, and a desktop of before encrypted sessions.
#include "Relays.h"
#include "TestDesktop.h"
#include "ToolProcess.h"

#include "admission/AdmissionCrypto.h"
#include "recording/Recording.h"
#include "rtl/Stream.h"
#include "tether/Protocol.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace TetherProtocol;
using enum TSceneActionType;

constexpr char cCode[] = "135790";

std::span<const std::uint8_t> Bytes(const QByteArray &Data) {
  return {reinterpret_cast<const std::uint8_t *>(Data.constData()), static_cast<std::size_t>(Data.size())};
}

// Every frame of Type that parses at any offset of Stream, as an attacker who does not know
// where frames start would look for them.
template <typename TDecode> auto FramesAnywhere(const QByteArray &Stream, TFrameType Type, TDecode Decode) {
  std::vector<typename decltype(Decode(std::span<const std::uint8_t>{}))::value_type> Found;
  const auto All = Bytes(Stream);
  for (std::size_t Offset = 0; Offset < All.size(); ++Offset) {
    const auto Parse = ParseFrame(All.subspan(Offset));
    if (Parse.Status == TFrameStatus::fsComplete && Parse.Frame.Type == Type)
      if (const auto Frame = Decode(Parse.Frame.Body))
        Found.push_back(*Frame);
  }
  return Found;
}

// The code answer of before the code exchange, which let whoever read it test codes offline:
// HMAC(S, "tolvane code" ‖ X) with S = HMAC(code, "tolvane secret" ‖ X).
QByteArray OldCodeAnswer(const QString &Code, const Admission::TExchange &Exchange) {
  const QByteArray Context = Admission::ContextOf(Exchange);
  const QByteArray Secret = QMessageAuthenticationCode::hash("tolvane secret" + Context, Code.toLatin1(), QCryptographicHash::Sha256);
  return QMessageAuthenticationCode::hash("tolvane code" + Context, Secret, QCryptographicHash::Sha256);
}

// The offline search a recorded admission allows: every challenge the desktop sent against
// every code answer the client sent (the old answer, or the confirmation of a code exchange,
// the one value of its own the client derives from the code), for each of the 10^6 codes.
// The codes that fit.
std::vector<QString> CodesThatFit(const QByteArray &ToClient, const QByteArray &ToDesktop) {
  const auto Challenges = FramesAnywhere(ToClient, TFrameType::ftChallenge, DecodeChallenge);
  const auto Admits = FramesAnywhere(ToDesktop, TFrameType::ftAdmit, DecodeAdmit);
  std::vector<QString> Fit;
  const auto Of = [](const auto &Array) {
    return QByteArray(reinterpret_cast<const char *>(Array.data()), static_cast<qsizetype>(Array.size()));
  };
  for (const auto &Challenge : Challenges)
    for (const auto &Admit : Admits) {
      if (Admit.Method != TAdmitMethod::amOldCode && Admit.Method != TAdmitMethod::amConfirm)
        continue;
      const Admission::TExchange Exchange{Of(Challenge.Board), Of(Admit.Device), Of(Challenge.Nonce), Of(Admit.Nonce)};
      for (int Number = 0; Number < 1000000; ++Number) {
        const QString Code = QStringLiteral("%1").arg(Number, 6, 10, QLatin1Char('0'));
        if (OldCodeAnswer(Code, Exchange) == Of(Admit.Mac))
          Fit.push_back(Code);
      }
    }
  return Fit;
}

// A desktop of before encrypted sessions: it reads a frame header, finds no frame type it
// knows in a TLS ClientHello and closes.
class TOlderDesktop final : public QThread {
public:
  TOlderDesktop() {
    start();
    while (fPort.load() == 0)
      QThread::msleep(1);
  }
  ~TOlderDesktop() override {
    quit();
    wait();
  }
  [[nodiscard]] std::uint16_t Port() const { return fPort.load(); }

private:
  void run() override {
    QTcpServer Server;
    QObject::connect(&Server, &QTcpServer::newConnection, &Server, [&Server] {
      while (auto *Socket = Server.nextPendingConnection())
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [Socket] {
          if (Socket->bytesAvailable() >= static_cast<qint64>(cFrameHeaderSize) &&
              Socket->peek(1).at(0) != static_cast<char>(TFrameType::ftHello))
            Socket->abort();
        });
    });
    Server.listen(QHostAddress::LocalHost, 0);
    fPort = Server.serverPort();
    exec();
  }
  std::atomic<std::uint16_t> fPort{0};
};

class Encryption : public ::testing::Test {
protected:
  Encryption() {
    Environment.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    Desktop.RequireCode(cCode);
  }
  /// tolvane-send with this device's config folder, reaching a desktop at Host and TcpPort
  /// (its discovery is silent).
  TToolResult SendTo(const QString &Host, std::uint16_t TcpPort, QStringList Arguments) {
    Arguments << "--host" << Host << "--port" << QString::number(Deaf.Port()) << "--tcp-port"
              << QString::number(TcpPort) << "--no-broadcast" << "--timeout" << "0.5" << "--quiet";
    return RunTool(TOLVANE_SEND, Arguments, Environment);
  }
  TToolResult Send(QStringList Arguments) { return SendTo("127.0.0.1", Desktop.TcpPort(), std::move(Arguments)); }
  TToolResult SendVia(const TRelay &Relay, QStringList Arguments) {
    return SendTo("127.0.0.2", Relay.Port(), std::move(Arguments));
  }
  QString Recording() const { return WriteTestFile(Dir, "drawing.rec", EncodeRecording(Drawing)); }

  QTemporaryDir Dir;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  TTestDesktop Desktop{"Study PC"};
  const TDeafDiscovery Deaf;
  std::vector<TSceneAction> Drawing{{saStrokeColor, 0xFF123456, {}, 0},
                                    {saFreehand, 0, {{0.125F, 0.25F}, {0.375F, 0.5F}, {0.625F, 0.75F}}, 3}};
};

TEST_F(Encryption, ASnifferOnThePathReadsNothingAndCannotSearchForTheCode) {
  const TRelay Sniffer(TRelay::TKind::rkCopy, Desktop.TcpPort());
  const auto Result = SendVia(Sniffer, {"--code", cCode, Recording()});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  ASSERT_TRUE(WaitUntil([&] { return Desktop.Received().size() == Drawing.size(); }));

  const QByteArray ToDesktop = Sniffer.ToDesktop();
  const QByteArray ToClient = Sniffer.ToClient();
  ASSERT_GT(ToDesktop.size(), 500) << "the sniffer carried the session";
  const QByteArray Both = ToDesktop + ToClient;
  for (const char *Clear : {"SceneUpdate", "DesktopName", "Study PC", "TVLT", cCode})
    EXPECT_FALSE(Both.contains(Clear)) << Clear;
  for (const auto &Action : Drawing) {
    TMemoryStream Stream;
    TScene::ActionToStream(Action, Stream);
    const QByteArray Encoded(reinterpret_cast<const char *>(Stream.Bytes().data()), static_cast<qsizetype>(Stream.Size()));
    EXPECT_FALSE(Both.contains(Encoded)) << "the bytes of an action";
  }
  // Nothing to search the code against: no challenge or answer is readable anywhere in it.
  EXPECT_TRUE(FramesAnywhere(ToClient, TFrameType::ftChallenge, DecodeChallenge).empty());
  EXPECT_TRUE(FramesAnywhere(ToDesktop, TFrameType::ftAdmit, DecodeAdmit).empty());
  EXPECT_TRUE(CodesThatFit(ToClient, ToDesktop).empty());

  // The same search over an admission recorded in clear, as sessions were before, finds the code.
  const TChallenge Challenge{{1, 2, 3}, {4, 5, 6}, false};
  TAdmit Admit{{7, 8, 9}, {10, 11, 12}, TAdmitMethod::amOldCode, {}};
  const auto Of = [](const auto &Array) {
    return QByteArray(reinterpret_cast<const char *>(Array.data()), static_cast<qsizetype>(Array.size()));
  };
  const Admission::TExchange Exchange{Of(Challenge.Board), Of(Admit.Device), Of(Challenge.Nonce), Of(Admit.Nonce)};
  const auto Mac = OldCodeAnswer(QStringLiteral("271828"), Exchange);
  std::copy(Mac.begin(), Mac.end(), reinterpret_cast<char *>(Admit.Mac.data()));
  const auto Clear = [](const TBytes &Frame) {
    return QByteArray(reinterpret_cast<const char *>(Frame.data()), static_cast<qsizetype>(Frame.size()));
  };
  EXPECT_EQ(CodesThatFit("junk" + Clear(EncodeChallenge(Challenge)), Clear(EncodeAdmit(Admit)) + "junk"),
            std::vector<QString>{"271828"});
}

TEST_F(Encryption, AManInTheMiddleFailsTheCodeThenThePinnedCertificateGivesItAway) {
  const TRelay Middle(TRelay::TKind::rkTerminate, Desktop.TcpPort());
  // The right code through a relay that shows each side a certificate of its own.
  const auto Relayed = SendVia(Middle, {"--code", cCode, Recording()});
  EXPECT_EQ(Relayed.ExitCode, 9) << Relayed.Err;
  EXPECT_NE(Relayed.Err.find("something between this device and the desktop relays the connection"), std::string::npos)
      << Relayed.Err;
  const auto Seen = FramesAnywhere(Middle.ToDesktop(), TFrameType::ftAdmit, DecodeAdmit);
  EXPECT_TRUE(std::any_of(Seen.begin(), Seen.end(), [](const TAdmit &Admit) { return Admit.Method == TAdmitMethod::amCode; }))
      << "the relay read the code exchange in clear and passed it on";
  EXPECT_TRUE(Desktop.Received().empty());

  // Admitted straight away, the device keeps the desktop's certificate with its secret.
  const auto Direct = Send({"--code", cCode, Recording()});
  ASSERT_EQ(Direct.ExitCode, 0) << Direct.Err;
  ASSERT_TRUE(WaitUntil([&] { return Desktop.Received().size() == Drawing.size(); }));

  // Through the relay again, it sees another certificate under the same board: nothing of its
  // secret goes out, and it says why.
  const auto Admits = FramesAnywhere(Middle.ToDesktop(), TFrameType::ftAdmit, DecodeAdmit).size();
  const auto Pinned = SendVia(Middle, {Recording()});
  EXPECT_EQ(Pinned.ExitCode, 9) << Pinned.Err;
  EXPECT_NE(Pinned.Err.find("the desktop shows another certificate than the one it admitted this device with"),
            std::string::npos)
      << Pinned.Err;
  EXPECT_EQ(FramesAnywhere(Middle.ToDesktop(), TFrameType::ftAdmit, DecodeAdmit).size(), Admits)
      << "a proof went to the relay";
  EXPECT_EQ(Desktop.Received().size(), Drawing.size());

  // Straight away it still proves itself without a code.
  EXPECT_EQ(Send({Recording()}).ExitCode, 0);
}

TEST_F(Encryption, ADeviceWhoseCertificateChangedIsRefusedUntilTheDesktopForgetsIt) {
  ASSERT_EQ(Send({"--code", cCode, "--demo"}).ExitCode, 0);
  // Its certificate is lost, its secret kept: the desktop refuses the new certificate.
  ASSERT_TRUE(QFile::remove(Dir.filePath("config/tolvane/certificate.json")));
  const auto Refused = Send({"--demo"});
  EXPECT_EQ(Refused.ExitCode, 9) << Refused.Err;
  EXPECT_NE(Refused.Err.find("the desktop refuses this device's certificate"), std::string::npos) << Refused.Err;
  // The presenter forgets the device; it asks for a code again and is admitted with it.
  Desktop.ForgetDevices();
  EXPECT_EQ(Send({"--demo"}).ExitCode, 9);
  EXPECT_EQ(Send({"--code", cCode, "--demo"}).ExitCode, 0);
}

TEST(EncryptionVersions, ADesktopOfBeforeEncryptedSessionsIsNamedAsOneToUpdate) {
  const TOlderDesktop Older;
  const TDeafDiscovery Deaf;
  const auto Result = RunTool(TOLVANE_SEND, {"--host", "127.0.0.1", "--port", QString::number(Deaf.Port()), "--tcp-port",
                                             QString::number(Older.Port()), "--no-broadcast", "--timeout", "0.5",
                                             "--quiet", "--demo"});
  EXPECT_EQ(Result.ExitCode, 4) << Result.Err; // no desktop it can use
  EXPECT_NE(Result.Err.find("update the desktop"), std::string::npos) << Result.Err;
}

} // namespace
