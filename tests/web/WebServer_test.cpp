// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page's server over real loopback sockets: joining by link token or kept
// secret (bad, expired, reused, missing, late), what a page may send before and after, the
// caps on sockets and sizes, resends after a drop, and the page's files over HTTP.
#include "EventWait.h"
#include "WebTestPage.h"

#include "admission/AdmissionCrypto.h"
#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The object is a function static, so the first SetUp builds it and later tests reuse it: Qt
// allows one application object per process, and socket events need it. Qt also requires argc and
// argv to stay valid for the object's whole life, which is why they are static as well.
QCoreApplication &App() {
  static int Argc = 1;
  static char Name[] = "WebServer_test";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

// Each test gets a new store, gate and listening server. The server runs in the test's own thread,
// so it makes progress only while a wait runs the event loop; a plain sleep stops it as well as
// the page.
class TWebServerTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    Start({});
  }

  // SetUp has already started a server with default settings; a test that needs other limits calls
  // this again. Store, Gate, Handled and From carry over, but the new server has its own port, so
  // pages must be opened after the call.
  void Start(TWebSettings Settings) {
    Server.reset();
    Settings.ListenAddress = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so test processes running side by side don't
    // collide. The real number has to be read from Server->Port().
    Settings.Port = 0;
    // A page joins when the test says so, never because the machine was fast enough: only
    // the test of the deadline sets one that can run out while a test runs.
    if (Settings.JoinDeadline == TWebSettings{}.JoinDeadline)
      Settings.JoinDeadline = 10min;
    Server = std::make_unique<TWebServer>(Gate, Settings);
    Server->SetDesktopName(QStringLiteral("Studio Desk"));
    // An action is recorded before the reply is chosen, so one answered with status 3 still
    // appears in Handled. Payloads that begin with "refuse" get that status; others get the
    // default reply, which a page hears as status 0.
    Server->SetActionHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
      Handled.push_back(Bytes);
      From.push_back(Device.Id);
      return Bytes.startsWith("refuse") ? TWebReply{3, QStringLiteral("full")} : TWebReply{};
    });
    ASSERT_TRUE(Server->Listen()) << Server->ErrorText().toStdString();
  }

  // Returns a page that has the server's hello, which its join proof is built from, but is not yet
  // admitted. The check is an EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value. Pages expected to be turned away at the door are constructed directly
  // instead.
  std::unique_ptr<TWebTestPage> Page() {
    auto Opened = std::make_unique<TWebTestPage>(Server->Port());
    EXPECT_TRUE(Opened->WaitHello());
    return Opened;
  }

  /// A page admitted by the link token; the secret it derived in Secret.
  std::unique_ptr<TWebTestPage> Joined(const QByteArray &Device, QByteArray *Secret = nullptr) {
    auto Opened = Page();
    Opened->JoinWithToken(Device, Server->IssueToken());
    const QJsonObject Welcome = Opened->WaitFor(QStringLiteral("welcome"));
    // The message on the right is evaluated only when the check fails. It then shows the text of
    // the last thing heard, which for a refusal says why.
    EXPECT_FALSE(Welcome.isEmpty()) << Opened->Heard().back().value(QStringLiteral("text")).toString().toStdString();
    if (Secret != nullptr)
      *Secret = Opened->Secret();
    return Opened;
  }

  /// The page was turned away for Reason, closed, and nothing it sent was handled.
  void ExpectRefused(TWebTestPage &Refused, const char *Reason) {
    // WaitFor gives an empty object when no such message comes. Looking for the welcome after the
    // close makes its absence final, since nothing more can arrive. The last check covers
    // everything recorded so far, so this helper suits only tests in which no action has been
    // handled yet.
    EXPECT_EQ(Refused.WaitFor(QStringLiteral("refused")).value(QStringLiteral("reason")).toString().toStdString(),
              Reason);
    EXPECT_TRUE(Refused.WaitClosed());
    EXPECT_TRUE(Refused.WaitFor(QStringLiteral("welcome")).isEmpty());
    EXPECT_TRUE(Handled.empty());
  }

  // The order of these members matters: Gate is built on Store and Server on Gate, and destruction
  // runs the other way, so the server goes before what it uses.
  TDeviceStore Store{QString()};
  TAdmissionGate Gate{Store};
  std::unique_ptr<TWebServer> Server;
  // Handled and From grow together: From[i] is the id of the device that sent Handled[i]. Clearing
  // only one of them ends that pairing.
  std::vector<QByteArray> Handled;
  std::vector<QByteArray> From;
};

TEST_F(TWebServerTest, TheLinkTokenAdmitsOnceAndGivesASecretTheDesktopKeeps) {
  QByteArray Secret;
  auto Phone = Joined(TestDevice(1), &Secret);
  EXPECT_EQ(Phone->Hello().value(QStringLiteral("name")).toString(), QStringLiteral("Studio Desk"));
  EXPECT_EQ(Secret.size(), Admission::cMacSize);
  const auto Kept = Store.Find(TestDevice(1));
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Kept->Secret, Secret);
  EXPECT_EQ(Kept->Name, QStringLiteral("Test phone"));
  // The surface message comes without being asked for. SetSurface has not been called here, so 640
  // by 431 is what the server reports by itself.
  const QJsonObject Surface = Phone->WaitFor(QStringLiteral("surface"));
  EXPECT_EQ(Surface.value(QStringLiteral("width")).toInt(), 640);
  EXPECT_EQ(Surface.value(QStringLiteral("height")).toInt(), 431);

  Phone->SendBytes("action one");
  ASSERT_TRUE(WaitUntil([&] { return Handled.size() == 1; }));
  EXPECT_EQ(Handled[0], "action one");
  // In clear went the hello and the join only: neither the token nor the secret, and
  // nothing after them.
  ASSERT_EQ(Phone->InClear().size(), 2u);
  // The secret is searched for in hex because binary values, such as the device id, travel as hex
  // text in these JSON messages.
  for (const QByteArray &Clear : Phone->InClear()) {
    EXPECT_FALSE(Clear.contains(Secret.toHex())) << Clear.toStdString();
    EXPECT_FALSE(Clear.contains("welcome") || Clear.contains("surface")) << Clear.toStdString();
  }
  EXPECT_TRUE(Phone->InClear()[1].contains("\"with\":\"token\""));
  EXPECT_EQ(From[0], TestDevice(1));
  const QJsonObject Status = Phone->WaitFor(QStringLiteral("status"));
  // Actions are numbered from 1 for a new device, and the status names the number it answers.
  EXPECT_EQ(Status.value(QStringLiteral("seq")).toInt(), 1);
  EXPECT_EQ(Status.value(QStringLiteral("status")).toInt(), 0);
}

TEST_F(TWebServerTest, ATokenThatIsBadExpiredUsedRevokedOrMissingAdmitsNothing) {
  // Every case ends with the same reason, "token"; only the words shown to the user differ. The
  // cases share one server, so their order counts: the revoked case leaves no live token behind,
  // which is what makes "none issued" true when its turn comes.
  const struct {
    const char *Case;
    std::function<QString(TWebServer &)> Token;
    const char *Words; // part of what the page is told
  } Cases[] = {
      {"bad", [](TWebServer &Web) { Web.IssueToken(); return QStringLiteral("not-the-token"); }, "not the one"},
      {"missing", [](TWebServer &Web) { Web.IssueToken(); return QString(); }, "not opened from"},
      {"revoked", [](TWebServer &Web) { const QString T = Web.IssueToken(); Web.RevokeToken(); return T; }, "not the one"},
      {"none issued", [](TWebServer &) { return QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"); }, "not the one"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Case);
    auto Stranger = Page();
    const QString Token = Case.Token(*Server);
    Stranger->JoinWithToken(TestDevice(2), Token);
    // An empty token is skipped because every byte array contains the empty one, so the check
    // would fail whatever was sent.
    if (!Token.isEmpty()) {
      EXPECT_FALSE(Stranger->InClear().back().contains(Token.toLatin1())); // proved, never sent
    }
    // Sent straight after the join without waiting for the verdict, so the action is already on
    // its way when the refusal is decided.
    Stranger->SendBytes("drawn by a stranger");
    EXPECT_TRUE(Stranger->WaitFor(QStringLiteral("refused")).value(QStringLiteral("text")).toString().contains(
        QLatin1String(Case.Words)));
    ExpectRefused(*Stranger, "token");
    EXPECT_FALSE(Store.Find(TestDevice(2)));
  }
}

TEST_F(TWebServerTest, ATokenLapsesAfterItsLife) {
  TWebSettings Settings;
  Settings.TokenLife = 100ms;
  Start(Settings);
  const QString Token = Server->IssueToken();
  // This sleep runs no events, and Token() is asked right after it. The lapse therefore has to
  // show from the clock alone, without a timer having fired. The token lives 100 ms and the sleep
  // is 150 ms.
  QThread::msleep(150);
  EXPECT_FALSE(Server->Token());
  auto Late = Page();
  Late->JoinWithToken(TestDevice(2), Token);
  // A lapsed token is told apart from an unknown one: the page hears "expired" rather than "not
  // the one".
  EXPECT_TRUE(Late->WaitFor(QStringLiteral("refused")).value(QStringLiteral("text")).toString().contains(
      QLatin1String("expired")));
  ExpectRefused(*Late, "token");
}

TEST_F(TWebServerTest, AUsedTokenAdmitsNoOtherDeviceAndAFreshOneIsIssued) {
  auto Phone = Page();
  const QString Token = Server->IssueToken();
  int Changes = 0;
  // Connected after the first token was issued, so only changes caused by the joins are counted.
  // Spending the token and issuing its successor together make one signal.
  QObject::connect(Server.get(), &TWebServer::TokenChanged, [&] { ++Changes; });
  Phone->JoinWithToken(TestDevice(1), Token);
  ASSERT_FALSE(Phone->WaitFor(QStringLiteral("welcome")).isEmpty());
  EXPECT_EQ(Changes, 1);
  ASSERT_TRUE(Server->Token());
  EXPECT_NE(*Server->Token(), Token); // the panel shows the next phone a new code

  auto Second = Page();
  Second->JoinWithToken(TestDevice(2), Token);
  EXPECT_TRUE(Second->WaitFor(QStringLiteral("refused")).value(QStringLiteral("text")).toString().contains(
      QLatin1String("already been used")));
  EXPECT_TRUE(Second->WaitClosed());
  EXPECT_FALSE(Store.Find(TestDevice(2)));
}

TEST_F(TWebServerTest, APageThatDoesNotJoinInTimeIsClosedHavingChangedNothing) {
  TWebSettings Settings;
  // Start replaces a deadline only when it equals the default, so this one stays in force.
  Settings.JoinDeadline = 200ms;
  Start(Settings);
  auto Silent = Page();
  ExpectRefused(*Silent, "late");
}

TEST_F(TWebServerTest, ActionsBeforeJoiningAreNeverHandled) {
  auto Early = Page();
  Early->SendBytes("drawn before joining");
  // The join itself is valid, but it follows an action on the same socket. The refusal names the
  // early action, and the device is not stored.
  Early->JoinWithToken(TestDevice(1), Server->IssueToken());
  ExpectRefused(*Early, "not-admitted");
  EXPECT_FALSE(Store.Find(TestDevice(1)));

  auto Chatty = Page();
  // Control messages in JSON need admission too. A ping is the exception, as the size limit test
  // shows.
  Chatty->SendJson({{QStringLiteral("type"), QStringLiteral("undo-my-stroke")}});
  ExpectRefused(*Chatty, "not-admitted");
}

TEST_F(TWebServerTest, AKeptSecretRejoinsAndAWrongOrForgottenOneDoesNot) {
  QByteArray Secret;
  // Enrols the device and closes its page at once; only the secret is kept for the joins below.
  Joined(TestDevice(1), &Secret).reset();
  // Using a token puts a new one in its place, so that one is revoked too. The rejoin below then
  // has nothing but the secret to rest on.
  Server->RevokeToken();

  auto Again = Page();
  Again->JoinWithSecret(TestDevice(1), Secret);
  const QJsonObject Welcome = Again->WaitFor(QStringLiteral("welcome"));
  ASSERT_FALSE(Welcome.isEmpty());
  EXPECT_FALSE(Welcome.contains(QStringLiteral("secret"))); // the secret never travels again
  Again.reset();

  auto Wrong = Page();
  // The made-up secret has the proper length, so what fails is its content and not its shape.
  Wrong->JoinWithSecret(TestDevice(1), QByteArray(Admission::cMacSize, 'x'));
  ExpectRefused(*Wrong, "wrong-proof");

  auto Other = Page();
  // The secret is a real one but belongs to device 1. Secrets are looked up by device id, so
  // device 3 is simply unknown.
  Other->JoinWithSecret(TestDevice(3), Secret);
  ExpectRefused(*Other, "unknown-device");

  // The same secret rejoined a moment ago. Once the store has dropped the device, the running
  // server answers it like one it never met.
  Store.Forget(TestDevice(1));
  auto Forgotten = Page();
  Forgotten->JoinWithSecret(TestDevice(1), Secret);
  ExpectRefused(*Forgotten, "unknown-device");
}

TEST_F(TWebServerTest, AProofIsGoodForTheSessionWhoseHandshakeItSigned) {
  QByteArray Secret;
  Joined(TestDevice(1), &Secret).reset();
  // Device and secret are both right, so the only thing wrong with the join is the session it was
  // made for. First has to be open as well, because the proof is built from its hello.
  auto First = Page();
  auto Replay = Page();
  // The join First would send, sent by Replay: its hello had another nonce and key.
  Replay->SendJson(First->SecretJoin(TestDevice(1), Secret));
  ExpectRefused(*Replay, "wrong-proof");
}

TEST_F(TWebServerTest, WrongProofsFromOneAddressAreHeldOff) {
  QByteArray Secret;
  Joined(TestDevice(1), &Secret).reset();
  // The loop fills the secret with bytes 0 to 4 in turn. Waiting for each close makes sure the
  // failure has been dealt with before the next try. After five of them the sixth page is refused
  // even though its secret is right.
  for (int Try = 0; Try < 5; ++Try) {
    auto Guess = Page();
    Guess->JoinWithSecret(TestDevice(1), QByteArray(Admission::cMacSize, static_cast<char>(Try)));
    EXPECT_TRUE(Guess->WaitClosed());
  }
  auto Right = Page();
  Right->JoinWithSecret(TestDevice(1), Secret);
  ExpectRefused(*Right, "held-off");
}

TEST_F(TWebServerTest, AnOpenBoardAdmitsEveryPageWithoutAToken) {
  // The server already exists at this point, so the gate's setting takes effect on a running
  // server. The hello then carries "open", and a join with no token, refused as "missing" on a
  // closed board, is admitted.
  Gate.SetOpenBoard(true);
  auto Anyone = Page();
  EXPECT_TRUE(Anyone->Hello().value(QStringLiteral("open")).toBool());
  Anyone->JoinWithToken(TestDevice(4), QString());
  EXPECT_FALSE(Anyone->WaitFor(QStringLiteral("welcome")).isEmpty());
  Anyone->SendBytes("open");
  EXPECT_TRUE(WaitUntil([&] { return Handled.size() == 1; }));
}

// Whoever sits between page and desktop can change, replay, reorder or inject messages:
// each closes the socket, and none of it, nor anything after it, is handled.
TEST_F(TWebServerTest, AnAlteredReplayedReorderedOrPlainMessageAfterTheJoinClosesThePageUnhandled) {
  // Sealing advances the page's count even if the result is never sent. Dropping the sealed "two"
  // therefore makes "three" arrive one step ahead of what the server expects. The flip changes a
  // single bit, since 4 has one bit set, and leaves the length as it was.
  const struct {
    const char *Case;
    std::function<void(TWebTestPage &, const QByteArray &First)> Send; // after First went through
  } Cases[] = {
      {"a bit flipped", [](TWebTestPage &P, const QByteArray &) { QByteArray M = P.Sealed("two"); M[1] = static_cast<char>(M[1] ^ 4); P.Socket.sendBinaryMessage(M); }},
      {"the tag cut", [](TWebTestPage &P, const QByteArray &) { P.Socket.sendBinaryMessage(P.Sealed("two").chopped(1)); }},
      {"the first again", [](TWebTestPage &P, const QByteArray &First) { P.Socket.sendBinaryMessage(First); }},
      {"the one after next first", [](TWebTestPage &P, const QByteArray &) { (void)P.Sealed("two"); P.Socket.sendBinaryMessage(P.Sealed("three")); }},
      {"a plain action", [](TWebTestPage &P, const QByteArray &) { P.Socket.sendBinaryMessage("two"); }},
      {"plain text", [](TWebTestPage &P, const QByteArray &) { P.Socket.sendTextMessage(QStringLiteral("{\"type\":\"ping\"}")); }},
  };
  char Device = 1;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Case);
    Handled.clear();
    auto Phone = Joined(TestDevice(Device++));
    // Sealed by hand rather than through SendBytes so the exact bytes stay available: the replay
    // case sends this same message a second time.
    const QByteArray First = Phone->Sealed("one");
    Phone->Socket.sendBinaryMessage(First);
    ASSERT_TRUE(WaitUntil([&] { return Handled.size() == 1; }));
    Case.Send(*Phone, First);
    Phone->SendBytes("after");
    EXPECT_TRUE(Phone->WaitClosed());
    // All six cases end with the same code, 4001, which differs from the 4000 used for text that
    // is too long.
    EXPECT_EQ(static_cast<int>(Phone->Socket.closeCode()), 4001);
    EXPECT_EQ(Handled, std::vector<QByteArray>{"one"});
  }
}

TEST_F(TWebServerTest, AnOlderPagesJoinIsToldToReload) {
  const QString Token = Server->IssueToken();
  auto Cached = Page();
  EXPECT_EQ(Cached->Hello().value(QStringLiteral("version")).toInt(), cPageProtocol);
  // As the page before the seal joined: its token in clear, no version.
  Cached->Socket.sendTextMessage(QStringLiteral(R"({"type":"join","device":"%1","name":"Old phone","token":"%2"})")
                                     .arg(QString::fromLatin1(TestDevice(5).toHex()), Token));
  // The refusal concerns the version and not the token, so the user is told to reload instead of
  // being sent for a new link.
  const QJsonObject Refused = Cached->WaitFor(QStringLiteral("refused"));
  EXPECT_EQ(Refused.value(QStringLiteral("reason")).toString(), QStringLiteral("version"));
  EXPECT_TRUE(Refused.value(QStringLiteral("text")).toString().contains(QLatin1String("reload")));
  EXPECT_TRUE(Cached->WaitClosed());
  EXPECT_FALSE(Store.Find(TestDevice(5)));
  EXPECT_EQ(Server->Token(), Token); // a token sent in clear is not taken: the reloaded page may use it

  auto Reloaded = Page();
  Reloaded->JoinWithToken(TestDevice(5), Token);
  EXPECT_FALSE(Reloaded->WaitFor(QStringLiteral("welcome")).isEmpty());
}

TEST_F(TWebServerTest, OversizedMessagesCloseThePageUnhandled) {
  TWebSettings Settings;
  Settings.MaxActionBytes = 1024;
  Start(Settings);
  auto Joining = Page();
  // 5,000 characters of padding exceed the 4,096 bytes allowed before joining; the 1,024 set above
  // applies to actions.
  Joining->SendJson({{QStringLiteral("type"), QStringLiteral("join")}, {QStringLiteral("pad"), QString(5000, 'x')}});
  EXPECT_TRUE(Joining->WaitClosed());

  auto Phone = Joined(TestDevice(1));
  // The limit is inclusive and counts the action without its seal: 1,024 bytes pass although the
  // sealed message is longer, and 1,025 close the page.
  Phone->SendBytes(QByteArray(1024, 'a'));
  ASSERT_TRUE(WaitUntil([&] { return Handled.size() == 1; })) << Phone->Socket.closeCode() << Phone->Socket.closeReason().toStdString() << QJsonDocument(Phone->Heard().back()).toJson().toStdString();
  Phone->SendBytes(QByteArray(1025, 'b'));
  EXPECT_TRUE(Phone->WaitClosed());
  EXPECT_EQ(Handled.size(), 1u);
  Phone = Page(); // the server goes on serving
  EXPECT_FALSE(Phone->Closed());
}

// Before joining every frame and message is capped at 4,096 bytes by the socket itself;
// after it the socket takes an action's size, counted over the whole message, and a text
// message is still held to 4,096 bytes of UTF-8 (not characters).
TEST_F(TWebServerTest, SizeLimitsBeforeAndAfterJoiningCloseWithTheirCodes) {
  TWebSettings Settings;
  Settings.MaxActionBytes = 8192;
  Start(Settings);
  const auto Text = [](qint64 Bytes) { return QString(static_cast<qsizetype>(Bytes), QLatin1Char('x')); };
  const struct {
    const char *What;
    bool Join;
    // A frame size of 1 << 20 keeps each message in one frame. With 1,000, a text of 4,097 bytes
    // goes out as four full frames and one of 97, each within the cap, so only the running total
    // can stop it.
    quint64 FrameSize; // the page's outgoing frames
    std::function<void(TWebTestPage &)> Send;
    // 1009 is the WebSocket standard's code for a message too big, given by the socket itself.
    // 4000 lies in the range left to applications: after joining, the socket allows 8,192 bytes,
    // so the server has to hold text to 4,096 on its own.
    int CloseCode;
  } Cases[] = {
      {"a text frame of 4,097 bytes before joining", false, 1 << 20,
       [&](TWebTestPage &P) { P.SendText(Text(4097)); }, 1009},
      {"a binary frame of 4,097 bytes before joining", false, 1 << 20,
       [](TWebTestPage &P) { P.SendBytes(QByteArray(4097, 'b')); }, 1009},
      {"a text message of small frames, 4,097 bytes in all, before joining", false, 1000,
       [&](TWebTestPage &P) { P.SendText(Text(4097)); }, 1009},
      {"a text message of 4,097 bytes after joining", true, 1 << 20,
       [&](TWebTestPage &P) { P.SendText(Text(4097)); }, 4000},
      {"a text message of fewer characters than 4,096 but more bytes after joining", true, 1 << 20,
       [](TWebTestPage &P) {
         // U+20AC takes three bytes in UTF-8, so 1,400 of them make 4,200 bytes. With the 24
         // characters of JSON around them the text has 1,424 characters but 4,224 bytes, which is
         // over the limit only when bytes are counted.
         P.SendText(QStringLiteral("{\"type\":\"ping\",\"pad\":\"%1\"}").arg(QString(1400, QChar(0x20AC))));
       },
       4000},
      {"a binary frame over an action's size after joining", true, 1 << 20,
       [](TWebTestPage &P) { P.SendBytes(QByteArray(8193, 'b')); }, 1009},
      {"a binary message of frames under it, over an action's size in all, after joining", true, 4096,
       [](TWebTestPage &P) { P.SendBytes(QByteArray(8193, 'b')); }, 1009},
  };
  char Device = 1;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    auto Phone = Case.Join ? Joined(TestDevice(Device++)) : Page();
    // Set once the page is open, and joined where the case asks for it, so that the handshake
    // isn't split and only the message under test is.
    Phone->Socket.setOutgoingFrameSize(Case.FrameSize);
    Case.Send(*Phone);
    EXPECT_TRUE(Phone->WaitClosed());
    EXPECT_EQ(static_cast<int>(Phone->Socket.closeCode()), Case.CloseCode);
  }
  EXPECT_TRUE(Handled.empty());

  // What fits is taken, and a ping before joining is answered like any other.
  auto Early = Page();
  Early->SendJson({{QStringLiteral("type"), QStringLiteral("ping")}});
  EXPECT_FALSE(Early->WaitFor(QStringLiteral("pong")).isEmpty());
  EXPECT_FALSE(Early->Closed());
  auto Phone = Joined(TestDevice(Device));
  Phone->Socket.setOutgoingFrameSize(4096);
  // Exactly the action limit, spread over several frames: the counterpart of the 8,193 byte case
  // above, and it must pass.
  Phone->SendBytes(QByteArray(8192, 'a'));
  EXPECT_TRUE(WaitUntil([&] { return Handled.size() == 1; }));
  EXPECT_FALSE(Phone->Closed());
}

TEST_F(TWebServerTest, MalformedJoinsCloseThePage) {
  // 64 hex digits make 32 bytes and 32 make 16. The joins that use these values must fail for
  // something other than the shape of their key or nonce.
  const QString Key = QString(64, QLatin1Char('1'));
  const QString Nonce = QString(32, QLatin1Char('2'));
  for (const QString &Text : {QStringLiteral("not json"), QStringLiteral("[1,2]"),
                              QStringLiteral(R"({"type":"join","version":2,"device":"00"})"),
                              QStringLiteral(R"({"type":"join","version":2,"device":"%1","nonce":"%2","key":"%3"})")
                                  .arg(QString(32, QLatin1Char('0')), Nonce, Key),
                              QStringLiteral(R"({"type":"join","version":2,"device":"%1","key":"%2"})").arg(QString(32, QLatin1Char('3')), Key),
                              QStringLiteral(R"({"type":"join","version":2,"device":"%1","nonce":"%2"})").arg(QString(32, QLatin1Char('3')), Nonce),
                              QStringLiteral(R"({"type":"join","version":2,"device":"%1","nonce":"%2","key":"%3","with":"x"})")
                                  .arg(QString(32, QLatin1Char('3')), Nonce, Key),
                              // a key of the small order that gives every side the same zero key
                              QStringLiteral(R"({"type":"join","version":2,"device":"%1","nonce":"%2","key":"%3","with":"token"})")
                                  .arg(QString(32, QLatin1Char('3')), Nonce, QString(64, QLatin1Char('0')))}) {
    SCOPED_TRACE(Text.toStdString());
    auto Odd = Page();
    Odd->Socket.sendTextMessage(Text);
    EXPECT_TRUE(Odd->WaitClosed());
  }
  // One check after the loop is enough, because all the texts went to the same server and store.
  EXPECT_TRUE(Store.Devices().empty());
}

TEST_F(TWebServerTest, AnIdlePageIsClosedAndAPingKeepsItOpen) {
  TWebSettings Settings;
  Settings.IdleLimit = 300ms;
  Start(Settings);
  // Pings 150 ms apart keep the page open past its limit. This process sends them and reads
  // them, so a gap near the limit means the machine stalled the test, not that the server
  // erred: such a round shows nothing, and another page tries.
  const QJsonObject Ping{{QStringLiteral("type"), QStringLiteral("ping")}};
  int Shown = 0;
  for (char Device = 1; Device <= 5 && Shown == 0; ++Device) {
    auto Phone = Joined(TestDevice(Device));
    QElapsedTimer Since; // the last message sent
    Since.start();
    bool Stalled = false;
    for (int Beat = 0; Beat < 4; ++Beat) {
      // A condition that is never true turns WaitUntil into a pause that keeps events running, so
      // the server can read the pings and its idle timer can fire meanwhile.
      WaitUntil([] { return false; }, 150ms);
      // restart() returns the milliseconds since the last message and sets the clock back to zero.
      // The bound of 250 leaves 50 ms below the idle limit. Four beats of 150 ms add up to 600 ms,
      // twice that limit.
      Stalled = Stalled || Since.restart() > 250;
      Phone->SendJson(Ping);
    }
    // The state is read before the clock. If the clock then shows 250 ms or less, the state was
    // surely read inside the limit, so a page found closed can't be blamed on a slow machine.
    const bool Open = !Phone->Closed();
    if (Stalled || Since.elapsed() > 250)
      continue;
    ++Shown;
    EXPECT_TRUE(Open);
    EXPECT_FALSE(Phone->WaitFor(QStringLiteral("pong")).isEmpty());
    EXPECT_TRUE(Phone->WaitClosed()); // and once the pings stop, it is closed
  }
  EXPECT_EQ(Shown, 1) << "every round was stalled";
}

TEST_F(TWebServerTest, PagesAreCappedAndJoiningOnesMakeRoomFirst) {
  TWebSettings Settings;
  Settings.MaxSessions = 2;
  Start(Settings);
  auto First = Joined(TestDevice(1));
  auto Joining = Page();
  auto Newcomer = Page(); // displaces the page still joining, never the joined one
  EXPECT_EQ(Joining->WaitFor(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(),
            QStringLiteral("busy"));
  EXPECT_FALSE(First->Closed());
  Newcomer->JoinWithToken(TestDevice(2), Server->IssueToken());
  ASSERT_FALSE(Newcomer->WaitFor(QStringLiteral("welcome")).isEmpty());
  // Built directly because Page() insists on a hello. Both places are now held by joined pages, so
  // there is nobody to displace and the newcomer itself is refused.
  TWebTestPage Third(Server->Port());
  EXPECT_EQ(Third.WaitFor(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("busy"));
  EXPECT_FALSE(First->Closed());
  EXPECT_EQ(Server->Joined().size(), 2u);
}

TEST_F(TWebServerTest, AfterADropTheDesktopSaysWhatItHandledAndARefusalIsCounted) {
  QByteArray Secret;
  auto Phone = Joined(TestDevice(1), &Secret);
  Phone->SendBytes("one");
  Phone->SendBytes("refuse two");
  ASSERT_TRUE(WaitUntil([&] { return Handled.size() == 2; }));
  // WaitFor would be content with the first status, so the messages are counted until both have
  // come. Only then is the last one heard the answer to the second action.
  EXPECT_TRUE(WaitUntil([&] {
    return std::count_if(Phone->Heard().begin(), Phone->Heard().end(), [](const QJsonObject &M) {
             return M.value(QStringLiteral("type")) == QLatin1String("status");
           }) == 2;
  }));
  EXPECT_EQ(Phone->Heard().back().value(QStringLiteral("status")).toInt(), 3);
  Phone.reset();

  auto Back = Page();
  Back->JoinWithSecret(TestDevice(1), Secret);
  // The refused action counts as dealt with: "last" is 2 and not 1, so the page has no reason to
  // send it again. The numbering continues over the new socket, which makes the next action number
  // 3.
  EXPECT_EQ(Back->WaitFor(QStringLiteral("welcome")).value(QStringLiteral("last")).toInt(), 2);
  Back->SendBytes("three");
  EXPECT_EQ(Back->WaitFor(QStringLiteral("status")).value(QStringLiteral("seq")).toInt(), 3);
}

TEST_F(TWebServerTest, TheSameDeviceJoiningAgainReplacesItsOlderPage) {
  QByteArray Secret;
  auto Old = Joined(TestDevice(1), &Secret);
  // The older page is still open when the same device joins again, as can happen on a reload. The
  // newer one wins, and the device counts as one joined page.
  auto Reloaded = Page();
  Reloaded->JoinWithSecret(TestDevice(1), Secret);
  ASSERT_FALSE(Reloaded->WaitFor(QStringLiteral("welcome")).isEmpty());
  EXPECT_EQ(Old->WaitFor(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(),
            QStringLiteral("replaced"));
  EXPECT_TRUE(Old->WaitClosed());
  EXPECT_EQ(Server->Joined().size(), 1u);
}

TEST_F(TWebServerTest, ASocketFromAnotherSitesPageIsTurnedAway) {
  TWebTestPage Foreign(Server->Port(), QStringLiteral("http://evil.example"));
  EXPECT_TRUE(Foreign.WaitClosed());
  // No hello means the page was turned away before a session began.
  EXPECT_TRUE(Foreign.Hello().isEmpty());
}

// The upgrade as a browser sends it, over a plain socket: what comes back before the close.
struct TUpgradeAnswer {
  QByteArray Bytes;
  // True only when the server ended the connection. It stays false after a successful upgrade and
  // when the wait ran out.
  bool Closed = false;
};

// OriginHeader is either empty or a complete header line with its own line end, because the line
// end added after it closes the header block.
TUpgradeAnswer Upgrade(std::uint16_t Port, const QByteArray &OriginHeader, QByteArray Host = {}) {
  if (Host.isEmpty())
    Host = "127.0.0.1:" + QByteArray::number(Port);
  QTcpSocket Socket;
  Socket.connectToHost(QHostAddress::LocalHost, Port);
  TUpgradeAnswer Answer;
  // This can succeed without the event loop running: the system completes the connection for a
  // listening socket before the server accepts it.
  if (!Socket.waitForConnected(3000))
    return Answer;
  Socket.write("GET /socket HTTP/1.1\r\nHost: " + Host +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n" +
               OriginHeader + "\r\n");
  // The wait ends at a disconnect or once the whole head of a 101 answer is in, since an accepted
  // socket would otherwise stay open until the time limit. The state is tested again afterwards to
  // tell the two apart.
  Answer.Closed = WaitUntil([&] {
    Answer.Bytes += Socket.readAll();
    return Socket.state() == QAbstractSocket::UnconnectedState ||
           (Answer.Bytes.startsWith("HTTP/1.1 101") && Answer.Bytes.contains("\r\n\r\n"));
  }) && Socket.state() == QAbstractSocket::UnconnectedState;
  Answer.Bytes += Socket.readAll();
  return Answer;
}

TEST_F(TWebServerTest, AnUpgradeWithoutTheOwnPagesOriginOrHostHearsWhyInA403AndNoSocketOpens) {
  const QByteArray Port = QByteArray::number(Server->Port());
  const QByteArray Own = "http://127.0.0.1:" + Port;
  // Host is judged before Origin: in the rebinding case the two agree with each other, yet the
  // answer speaks of the Host. Rows that leave Host out use the server's own address, so their
  // outcome depends on the Origin alone.
  const struct {
    const char *What;
    QByteArray Header; // empty: no Origin at all
    const char *Why;   // in the one line of the 403; null: the upgrade goes through
    QByteArray Host = {}; // empty: 127.0.0.1 and the port
  } Cases[] = {
      // A page of a domain that a rebinding DNS points at the desktop: its Origin matches
      // its Host, and neither is the desktop's.
      {"a rebinding domain", "Origin: http://evil.example:" + Port + "\r\n", "Host", "evil.example:" + Port},
      {"this address on another port", "Origin: http://127.0.0.1:1\r\n", "Host", "127.0.0.1:1"},
      {"this address without a port", "Origin: http://127.0.0.1\r\n", "Host", "127.0.0.1"},
      {"an address not of this machine", "Origin: http://192.0.2.7:" + Port + "\r\n", "Host", "192.0.2.7:" + Port},
      {"an address with a user in it", "Origin: http://127.0.0.1:" + Port + "\r\n", "Host", "a@127.0.0.1:" + Port},
      {"localhost over loopback", "Origin: http://localhost:" + Port + "\r\n", nullptr, "localhost:" + Port},
      {"loopback in IPv6 form", "Origin: http://[::ffff:127.0.0.1]:" + Port + "\r\n", nullptr,
       "[::ffff:127.0.0.1]:" + Port},
      {"no Origin", "", "names no Origin"},
      {"another site", "Origin: http://evil.example\r\n", "another site"},
      {"this host on another port", "Origin: http://127.0.0.1:1\r\n", "another site"},
      {"another host on this port", "Origin: http://127.0.0.2:" + QByteArray::number(Server->Port()) + "\r\n", "another site"},
      {"an opaque origin", "Origin: null\r\n", "another site"},
      {"the page itself", "Origin: " + Own + "\r\n", nullptr},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TUpgradeAnswer Answer = Upgrade(Server->Port(), Case.Header, Case.Host);
    if (Case.Why == nullptr) {
      EXPECT_TRUE(Answer.Bytes.startsWith("HTTP/1.1 101")) << Answer.Bytes.toStdString();
      continue;
    }
    EXPECT_TRUE(Answer.Closed);
    EXPECT_TRUE(Answer.Bytes.startsWith("HTTP/1.1 403")) << Answer.Bytes.toStdString();
    // The body starts after the blank line that ends the headers; the 4 skips the characters of
    // that separator.
    const QByteArray Body = Answer.Bytes.mid(Answer.Bytes.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(Body.contains(Case.Why)) << Body.toStdString();
    EXPECT_EQ(Body.count('\n'), 1) << "one line";
    EXPECT_TRUE(Body.endsWith('\n'));
    EXPECT_FALSE(Answer.Bytes.contains("101 Switching")) << "a handshake followed the refusal";
  }
  // None of the refused ones became a page; the server goes on serving the right one.
  WaitUntil([] { return false; }, 50ms);
  EXPECT_LE(Server->SessionCount(), 1);
  auto Phone = Joined(TestDevice(1));
  EXPECT_FALSE(Phone->Closed());
}

TEST_F(TWebServerTest, TheSurfaceSizeReachesJoinedPages) {
  auto Phone = Joined(TestDevice(1));
  Server->SetSurface(QSize(1920, 1080));
  // WaitFor would not do here, because the surface message sent on joining already matches. The
  // new width in the latest message is what shows that the change arrived.
  EXPECT_TRUE(WaitUntil([&] {
    return Phone->Heard().back().value(QStringLiteral("width")).toInt() == 1920;
  }));
  EXPECT_EQ(Phone->Heard().back().value(QStringLiteral("height")).toInt(), 1080);
}

TEST_F(TWebServerTest, ThePagesFilesAreServedWithTheirTypesAndNothingElse) {
  QNetworkAccessManager Network;
  // The port is filled in before the path. A path such as "/..%2Fetc" contains "%2" itself, which
  // a later arg() call would take for a place marker.
  const auto Get = [&](const QString &Path) {
    std::unique_ptr<QNetworkReply> Reply(
        Network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Server->Port()).arg(Path)))));
    WaitUntil([&] { return Reply->isFinished(); });
    return Reply;
  };
  const struct {
    const char *Path;
    int Code;
    const char *Type;
  } Cases[] = {{"/", 200, "text/html"},
               {"/scene-actions.js", 200, "text/javascript"},
               {"/style.css", 200, "text/css"},
               {"/missing.js", 404, ""},
               {"/..%2Fetc%2Fpasswd", 404, ""},
               {"/web/page.js", 404, ""}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Path);
    const auto Reply = Get(QString::fromLatin1(Case.Path));
    EXPECT_EQ(Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), Case.Code);
    EXPECT_TRUE(Reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String(Case.Type)));
  }
  const auto Page = Get(QStringLiteral("/"));
  // The page has to name the script it depends on, the same file the table above fetches by its
  // path.
  EXPECT_TRUE(Page->readAll().contains("scene-actions.js"));
  EXPECT_TRUE(Page->rawHeader("Content-Security-Policy").contains("default-src 'self'"));
  EXPECT_EQ(Page->rawHeader("Referrer-Policy"), "no-referrer");
}

} // namespace
