// SPDX-License-Identifier: GPL-3.0-or-later
// The page over HTTPS with the user's own certificate, made here with openssl: files that
// cannot be read, hold the wrong thing or do not belong together are refused with words, and
// with the right ones a page's socket over TLS joins and draws.
#include "EventWait.h"
#include "WebTestPage.h"

#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "web/WebServer.h"
#include "web/WebTls.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests loading a certificate and key and serving the page with them. App makes the one
// QCoreApplication that the sockets need, and the fixture has openssl write fresh key files into a
// temporary directory for each test. One test gives LoadWebTls pairs that must be refused and
// checks the wording; the other starts a server with a good pair and takes a page through hello,
// join and a sealed send.
QCoreApplication &App() {
  // Static because QCoreApplication keeps a reference to argc and uses argv for as long as it
  // lives.
  static int Argc = 1;
  static char Name[] = "WebTls_test";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

class TWebTlsTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Dir.isValid());
    for (const char *Name : {"desk", "other"})
      ASSERT_TRUE(Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
                           "-subj", "/CN=127.0.0.1", "-keyout", Path(QString::fromLatin1(Name) + ".key"), "-out",
                           Path(QString::fromLatin1(Name) + ".pem")}));
    // The same key as desk.key, only encrypted, so paired with desk.pem the passphrase is the one
    // thing in the way.
    ASSERT_TRUE(Openssl({"pkey", "-in", Path("desk.key"), "-aes256", "-passout", "pass:secret", "-out", Path("locked.key")}));
  }

  bool Openssl(const QStringList &Arguments) {
    QProcess Tool;
    Tool.start(QStringLiteral("openssl"), Arguments);
    // Also false when openssl cannot be started or runs past 30 seconds, so a machine without the
    // tool fails in SetUp and not in a test body.
    return Tool.waitForFinished(30000) && Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0;
  }

  [[nodiscard]] QString Path(const QString &Name) const { return Dir.filePath(Name); }

  QTemporaryDir Dir;
};

TEST_F(TWebTlsTest, FilesThatCannotServeAreRefusedInWords) {
  // Each row has one thing wrong. The third and fourth name files that exist and are PEM but of
  // the other type; in the last, both files are good alone and only comparing them shows the
  // mismatch.
  const struct {
    const char *Certificate, *Key, *Words;
  } Cases[] = {
      {"none.pem", "desk.key", "cannot read"},
      {"desk.pem", "none.key", "cannot read"},
      {"desk.key", "desk.key", "holds no PEM certificate"},
      {"desk.pem", "desk.pem", "holds no PEM private key"},
      {"desk.pem", "locked.key", "without a passphrase"},
      {"desk.pem", "other.key", "is not the key of the certificate"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Certificate) + " " + Case.Key);
    QString Error;
    EXPECT_FALSE(LoadWebTls(Path(QString::fromLatin1(Case.Certificate)), Path(QString::fromLatin1(Case.Key)), Error));
    EXPECT_TRUE(Error.contains(QLatin1String(Case.Words))) << Error.toStdString();
  }
}

TEST_F(TWebTlsTest, APageOverTlsJoinsAndDraws) {
  QString Error;
  TWebSettings Settings;
  Settings.ListenAddress = QHostAddress::LocalHost;
  // Port 0 lets the system pick a free port, so the real number is read from Server.Port() after
  // Listen.
  Settings.Port = 0;
  Settings.Tls = LoadWebTls(Path("desk.pem"), Path("desk.key"), Error);
  ASSERT_TRUE(Settings.Tls) << Error.toStdString();
  TDeviceStore Store{QString()};
  TAdmissionGate Gate{Store};
  TWebServer Server(Gate, Settings);
  std::vector<QByteArray> Handled;
  Server.SetActionHandler([&](const QByteArray &Bytes, const TWebDevice &) {
    Handled.push_back(Bytes);
    return TWebReply{};
  });
  ASSERT_TRUE(Server.Listen());
  EXPECT_TRUE(Server.Secure());

  TWebTestPage Plain(Server.Port()); // a plain socket on the TLS port gets nowhere
  // False comes either from the socket closing or from the full ten seconds of patience running
  // out.
  EXPECT_FALSE(Plain.WaitHello());

  TWebTestPage Page(Server.Port(), {}, TWebTestPage::TScheme::wsTls);
  ASSERT_TRUE(Page.WaitHello());
  Page.JoinWithToken(TestDevice(1), Server.IssueToken());
  // Waiting for the welcome makes sure the join was accepted before any bytes are sent.
  ASSERT_FALSE(Page.WaitFor(QStringLiteral("welcome")).isEmpty());
  Page.SendBytes("over tls");
  ASSERT_TRUE(WaitUntil([&] { return Handled.size() == 1; }));
  // The page sealed these bytes, so finding them equal here shows that the server opened them
  // before calling the handler.
  EXPECT_EQ(Handled[0], "over tls");
}

} // namespace
