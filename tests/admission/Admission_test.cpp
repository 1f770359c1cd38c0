// SPDX-License-Identifier: GPL-3.0-or-later
// Admission's proofs and its gate: the bytes docs/protocol.md shows, codes, expiry, hold-off;
// and where its files go, with what happens when they cannot be written.
#include "admission/AdmissionCrypto.h"
#include "admission/AdmissionGate.h"
#include "admission/CodeExchange.h"
#include "admission/ClientKeyring.h"
#include "admission/DeviceStore.h"
#include "admission/SecretFile.h"

#include "ScopedEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

QByteArray Bytes16(int From, int Count = 16) {
  QByteArray Bytes;
  for (int I = 0; I < Count; ++I)
    Bytes.append(static_cast<char>(From + I));
  return Bytes;
}

const Admission::TExchange cExample{Bytes16(0x00), Bytes16(0x10), Bytes16(0x20), Bytes16(0x30)};
const Admission::TExchange cTlsExample{Bytes16(0x00),       Bytes16(0x10), Bytes16(0x20), Bytes16(0x30),
                                       Bytes16(0x40, 32), Bytes16(0x60, 32)};

TEST(AdmissionCrypto, TheWorkedExamplesOfTheProtocolDocument) {
  // The page's exchange has no certificates; the LAN's names both, as in section 7.
  const struct {
    const char *Name;
    const Admission::TExchange &Exchange;
    const char *Secret, *SessionProof;
  } Cases[] = {
      {"without certificates", cExample, "f1aff4ed2bddff30d29bd27becfd1453980a589c90314b0f6e84a99d2d977a68",
       "f3a18c94bb0c85b9a962fa4721e99e0cd872791769a83eb15ce637a6a1618ada"},
      {"over TLS", cTlsExample, "0d6db5cb136af115bf0b67b316352f9562deff11da0ade0ff3af30a80f5a3a50",
       "5a0b6e6276113df8836153886a66c93d9fcc0c59a175a0615929a40e20f6af94"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Admission::SessionProof(QByteArray::fromHex(Case.Secret), Case.Exchange).toHex(), Case.SessionProof);
  }
}

using TRole = Admission::TCodeExchange::TRole;

constexpr char cExampleT[] =
    "047884024a479e1fa3d73fb62aadca52f798214acd677e3a649f933d10430690653122989bbacd9edd196e0cb546b870e6a2e3459d93c6d74506810d02643abec7";
constexpr char cExampleS[] =
    "04ad5795dcf4f839943e0a00c63b5d591999646ca36499eee5b97575421256826b006113b184aa295d53d3573584325312bd0bcbb4967c6caa45344027032ec398";
constexpr char cExampleDesktopConfirms[] = "f6b4f5664c31bde4f961fd09ae189fcf98045e396b498057677c5b5c829b674b";
constexpr char cExampleClientConfirms[] = "4a2e0ed530dd09124b563ae534c88bece6daab3244e861d83da4e8d55419d5fd";
constexpr char cExampleSecret[] = "39a9e116aba9f61a2de27cbd90ea640c503f0973d613504c79f55865d355b76f";

// Both sides of an exchange over Code and CodeThere, each over its own view of the session.
struct TBothSides {
  std::unique_ptr<Admission::TCodeExchange> Client, Desktop;
  bool Finished = false;
  TBothSides(const QString &Code, const Admission::TExchange &Here, const QString &CodeThere,
             const Admission::TExchange &There)
      : Client(Admission::TCodeExchange::Start(TRole::crClient, Code, Here)),
        Desktop(Admission::TCodeExchange::Start(TRole::crDesktop, CodeThere, There)) {
    Finished = Client && Desktop && Desktop->Finish(Client->Share()) && Client->Finish(Desktop->Share());
  }
  [[nodiscard]] bool Confirmed() const {
    return Client->Confirms(Desktop->Confirmation()) && Desktop->Confirms(Client->Confirmation());
  }
};

// The same code over the same session: both confirm and keep one secret. Another code, or
// one side's view of either certificate changed, as a relay makes it: neither confirms.
TEST(CodeExchange, BothSidesAgreeOnlyOnTheSameCodeOverTheSameSession) {
  const TBothSides Right("246810", cTlsExample, "246810", cTlsExample);
  ASSERT_TRUE(Right.Finished);
  EXPECT_TRUE(Right.Confirmed());
  EXPECT_EQ(Right.Client->Secret(), Right.Desktop->Secret());
  EXPECT_EQ(Right.Client->Secret().size(), 32);
  EXPECT_EQ(Right.Client->Share().size(), Admission::cShareSize);
  EXPECT_NE(Right.Client->Confirmation(), Right.Desktop->Confirmation());

  auto OtherDesktop = cTlsExample;
  OtherDesktop.DesktopCertificate[0] = 'x';
  auto OtherClient = cTlsExample;
  OtherClient.ClientCertificate[31] = 'x';
  auto Shifted = cTlsExample;
  Shifted.DesktopCertificate += Shifted.ClientCertificate;
  Shifted.ClientCertificate.clear();
  const struct {
    const char *Name;
    QString Code;
    Admission::TExchange There;
  } Cases[] = {{"another code", "246811", cTlsExample},
               {"another desktop certificate", "246810", OtherDesktop},
               {"another client certificate", "246810", OtherClient},
               {"bytes moved between the fingerprints", "246810", Shifted}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBothSides Wrong("246810", cTlsExample, Case.Code, Case.There);
    ASSERT_TRUE(Wrong.Finished);
    EXPECT_FALSE(Wrong.Client->Confirms(Wrong.Desktop->Confirmation()));
    EXPECT_FALSE(Wrong.Desktop->Confirms(Wrong.Client->Confirmation()));
    EXPECT_NE(Wrong.Client->Secret(), Wrong.Desktop->Secret());
  }
  // Fresh scalars each time: no two exchanges share a share.
  EXPECT_NE(TBothSides("246810", cTlsExample, "246810", cTlsExample).Client->Share(), Right.Client->Share());
}

// Section 7's worked example of a code exchange, with the scalars it names.
TEST(CodeExchange, TheWorkedExampleOfTheProtocolDocument) {
  const auto Client = Admission::TCodeExchange::StartWith(TRole::crClient, "246810", cTlsExample, QByteArray(32, '\x11'));
  const auto Desktop = Admission::TCodeExchange::StartWith(TRole::crDesktop, "246810", cTlsExample, QByteArray(32, '\x22'));
  ASSERT_TRUE(Client && Desktop);
  const QByteArray T = Client->Share(), S = Desktop->Share();
  ASSERT_TRUE(Client->Finish(S));
  ASSERT_TRUE(Desktop->Finish(T));
  EXPECT_EQ(T.toHex(), cExampleT);
  EXPECT_EQ(S.toHex(), cExampleS);
  EXPECT_EQ(Desktop->Confirmation().toHex(), cExampleDesktopConfirms);
  EXPECT_EQ(Client->Confirmation().toHex(), cExampleClientConfirms);
  EXPECT_EQ(Client->Secret().toHex(), cExampleSecret);
  EXPECT_EQ(Desktop->Secret(), Client->Secret());
  EXPECT_EQ(Admission::SessionProof(Client->Secret(), cTlsExample).toHex(),
            "649b95637434d5d56011469b2bd05a0d8a2dea798de245fea1f32fbbe296bf38");
}

// A relay that ended TLS on both sides read everything of one admission: the client's share
// and confirmation, the desktop's share and confirmation, and both sides' X (it knows all four
// certificates). The search over all 10^6 codes that found the code in the old answer, an
// HMAC over the code and X, finds none in any of them; what would test a code needs x or y.
TEST(CodeExchange, WhatARelayReadsTestsNoCodeOffline) {
  auto ClientView = cTlsExample;
  ClientView.DesktopCertificate = QByteArray(32, 'r'); // the relay's certificate, as the client sees it
  const auto OldAnswer = [](const QString &Code, const Admission::TExchange &Exchange) {
    const QByteArray Context = Admission::ContextOf(Exchange);
    const QByteArray Secret = QMessageAuthenticationCode::hash("tolvane secret" + Context, Code.toLatin1(), QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash("tolvane code" + Context, Secret, QCryptographicHash::Sha256);
  };
  const QString Code = "246810";
  const TBothSides Seen(Code, ClientView, Code, cTlsExample);
  ASSERT_TRUE(Seen.Finished);
  const QByteArray Recorded[] = {Seen.Client->Confirmation(), Seen.Desktop->Confirmation(), Seen.Client->Share(),
                                 Seen.Desktop->Share()};
  const Admission::TExchange *const Views[] = {&ClientView, &cTlsExample};
  const QByteArray Old = OldAnswer(Code, ClientView);
  std::vector<QString> FitOld, FitRecorded;
  for (int Number = 0; Number < 1000000; ++Number) {
    const QString Candidate = QStringLiteral("%1").arg(Number, 6, 10, QLatin1Char('0'));
    for (const auto *View : Views) {
      const QByteArray Answer = OldAnswer(Candidate, *View);
      if (Answer == Old)
        FitOld.push_back(Candidate);
      if (std::any_of(std::begin(Recorded), std::end(Recorded), [&](const QByteArray &Value) { return Value.contains(Answer); }))
        FitRecorded.push_back(Candidate);
    }
  }
  EXPECT_EQ(FitOld, std::vector<QString>{Code}) << "the old answer gave the code away";
  EXPECT_TRUE(FitRecorded.empty());
  EXPECT_FALSE(Seen.Confirmed()) << "and passed on, the exchange fails";
}

// Whatever does not decode to a point of the curve other than the identity is refused, and
// the exchange it was offered to ends unconfirmed.
TEST(CodeExchange, SharesThatAreNoPointsAreRefused) {
  const auto Good = Admission::TCodeExchange::Start(TRole::crClient, "246810", cTlsExample)->Share();
  ASSERT_TRUE(Admission::IsShare(Good));
  QByteArray OffCurve = Good;
  OffCurve[64] = static_cast<char>(OffCurve[64] ^ 1);
  QByteArray Compressed = Good.left(33);
  Compressed[0] = '\x02';
  QByteArray Hybrid = Good;
  Hybrid[0] = '\x06';
  QByteArray XTooBig(Admission::cShareSize, '\xff');
  XTooBig[0] = '\x04';
  const struct {
    const char *Name;
    QByteArray Share;
  } Cases[] = {{"empty", {}},
               {"the identity", QByteArray(1, '\0')},
               {"all zero", QByteArray(Admission::cShareSize, '\0')},
               {"one byte short", Good.left(64)},
               {"one byte long", Good + '\0'},
               {"off the curve", OffCurve},
               {"compressed", Compressed},
               {"hybrid", Hybrid},
               {"coordinates past the field", XTooBig}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_FALSE(Admission::IsShare(Case.Share));
    const auto Desktop = Admission::TCodeExchange::Start(TRole::crDesktop, "246810", cTlsExample);
    EXPECT_FALSE(Desktop->Finish(Case.Share));
    EXPECT_FALSE(Desktop->Confirms(QByteArray()));
    EXPECT_TRUE(Desktop->Secret().isEmpty());
  }
  // Once only: a second share is not taken.
  const auto Desktop = Admission::TCodeExchange::Start(TRole::crDesktop, "246810", cTlsExample);
  ASSERT_TRUE(Desktop->Finish(Good));
  EXPECT_FALSE(Desktop->Finish(Good));
}

TEST(AdmissionCrypto, CodesAreSixDigitsAndVary) {
  std::set<QString> Seen;
  for (int I = 0; I < 50; ++I) {
    const QString Code = Admission::NewCode();
    EXPECT_TRUE(Admission::IsCode(Code)) << Code.toStdString();
    Seen.insert(Code);
  }
  EXPECT_GT(Seen.size(), 40u);
  for (const char *Bad : {"12345", "1234567", "12a456", " 23456", ""})
    EXPECT_FALSE(Admission::IsCode(QString::fromLatin1(Bad))) << Bad;
}

// A gate on a clock the test moves.
struct TGateFixture : testing::Test {
  TDeviceStore Store{QString()};
  std::chrono::steady_clock::time_point Now{};
  TAdmissionGate Gate{Store, {}, [this] { return Now; }};

  // A device's whole code exchange with the gate: its share, then its confirmation (none
  // that fits when the desktop's did not confirm the same code).
  TAdmissionGate::TAnswer Answer(const QString &Address, const Admission::TExchange &Exchange, const QString &Code) {
    const auto Client = Admission::TCodeExchange::Start(Admission::TCodeExchange::TRole::crClient, Code, Exchange);
    const auto Exchanged = Gate.ExchangeCode(Address, Exchange, Client->Share());
    if (Exchanged.Answer.Status != TAdmissionStatus::asCodeExchanged)
      return Exchanged.Answer;
    EXPECT_TRUE(Client->Finish(Exchanged.Share));
    return Gate.ConfirmCode(Address, Exchange,
                            Client->Confirms(Exchanged.Confirmation) ? Client->Confirmation() : QByteArray(32, '\0'));
  }
  Admission::TExchange ExchangeFor(const QByteArray &Device) {
    return {Store.BoardId(), Device, Bytes16(0x20), Bytes16(0x30)};
  }
};

TEST_F(TGateFixture, OneCodePerAttemptValidTwoMinutes) {
  const QByteArray Device = Bytes16(0x40);
  ASSERT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asCodeShown);
  const QString Code = Gate.Pending()->Code;
  Now += 60s;
  Gate.Ask("10.0.0.2", Device, "pad");
  EXPECT_EQ(Gate.Pending()->Code, Code) << "asking again keeps the code on the screen";
  EXPECT_EQ(Gate.Ask("10.0.0.3", Bytes16(0x50), "other").Status, TAdmissionStatus::asCodeShown)
      << "another device's attempt waits beside it";
  EXPECT_EQ(Gate.PendingCodes().size(), 2u);
  Now += 61s;
  ASSERT_EQ(Gate.PendingCodes().size(), 1u) << "the first gone after two minutes";
  EXPECT_EQ(Gate.PendingCodes()[0].Address, "10.0.0.3");
  EXPECT_EQ(Answer("10.0.0.2", ExchangeFor(Device), Code).Status,
            TAdmissionStatus::asNoCodePending);
  EXPECT_FALSE(Store.Find(Device));
}

// The presenter dismisses a request: its code goes and no longer admits; the others stay,
// and the device may ask again, which shows a fresh code.
TEST_F(TGateFixture, AWithdrawnRequestsCodeGoesAndNoLongerAdmits) {
  const QByteArray Device = Bytes16(0x40);
  Gate.Ask("10.0.0.2", Device, "pad");
  Gate.Ask("10.0.0.3", Bytes16(0x50), "other");
  const QString Code = Gate.PendingCodes()[0].Code;
  EXPECT_EQ(Gate.PendingCodes()[0].DeviceId, Device);
  ASSERT_TRUE(Gate.Withdraw(Device));
  EXPECT_FALSE(Gate.Withdraw(Device)) << "withdrawn twice";
  ASSERT_EQ(Gate.PendingCodes().size(), 1u);
  EXPECT_EQ(Gate.PendingCodes()[0].DeviceName, "other");
  EXPECT_EQ(Answer("10.0.0.2", ExchangeFor(Device), Code).Status,
            TAdmissionStatus::asNoCodePending);
  EXPECT_FALSE(Store.Find(Device));
  EXPECT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asCodeShown);
}

TEST_F(TGateFixture, TheRightCodeKeepsTheDeviceAndFiveWrongOnesHoldTheAddressOffForAMinute) {
  const QByteArray Device = Bytes16(0x40);
  Gate.Ask("10.0.0.2", Device, "pad");
  const QString Code = Gate.Pending()->Code;
  const QString Wrong = Code == "000000" ? "111111" : "000000";
  const auto Exchange = ExchangeFor(Device);
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Answer("10.0.0.2", Exchange, Wrong).Status, TAdmissionStatus::asWrongCode);
  EXPECT_EQ(Answer("10.0.0.2", Exchange, Wrong).Status, TAdmissionStatus::asHeldOff);
  EXPECT_FALSE(Gate.Pending());
  Now += 59s;
  EXPECT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asHeldOff);
  EXPECT_EQ(Gate.Ask("10.0.0.3", Device, "pad").Status, TAdmissionStatus::asCodeShown) << "only that address waits";
  Now += 121s; // the other address's code expired, and the hold is over
  ASSERT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asCodeShown);
  const QString Fresh = Gate.Pending()->Code;
  EXPECT_EQ(Answer("10.0.0.2", Exchange, Fresh).Status, TAdmissionStatus::asAdmitted);
  ASSERT_TRUE(Store.Find(Device));
  EXPECT_EQ(Store.Find(Device)->Name, "pad");
  EXPECT_EQ(Gate.Prove("10.0.0.2", Exchange, Admission::SessionProof(Store.Find(Device)->Secret, Exchange)).Status,
            TAdmissionStatus::asAdmitted);
}

TEST_F(TGateFixture, WrongProofsCountAsGuessesToo) {
  const QByteArray Device = Bytes16(0x40);
  Store.Admit({Device, "pad", QByteArray(32, 's')});
  const auto Exchange = ExchangeFor(Device);
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Gate.Prove("10.0.0.9", Exchange, QByteArray(32, 'x')).Status, TAdmissionStatus::asWrongProof);
  EXPECT_EQ(Gate.Prove("10.0.0.9", Exchange, QByteArray(32, 'x')).Status, TAdmissionStatus::asHeldOff);
  EXPECT_EQ(Gate.Prove("10.0.0.9", Exchange, Admission::SessionProof(QByteArray(32, 's'), Exchange)).Status,
            TAdmissionStatus::asHeldOff);
}

// Strangers against the gate, each from as many addresses as it likes: none of them gets a
// device admitted, and an honest device asking meanwhile is shown its code at once.
TEST_F(TGateFixture, StrangersFromManyAddressesNeitherGuessNorCrowdOutAnHonestDevice) {
  const auto Address = [](int I) { return QStringLiteral("10.1.%1.%2").arg(I / 250).arg(I % 250 + 1); };
  const QByteArray Honest = Bytes16(0x70);

  // One address asking under a new device id again and again replaces only its own attempt.
  for (int I = 0; I < 20; ++I)
    ASSERT_EQ(Gate.Ask("10.0.0.66", Bytes16(0x80 + I), "stranger").Status, TAdmissionStatus::asCodeShown);
  EXPECT_EQ(Gate.PendingCodes().size(), 1u);
  ASSERT_EQ(Gate.Ask("10.0.0.2", Honest, "pad").Status, TAdmissionStatus::asCodeShown);
  EXPECT_EQ(Gate.Pending()->DeviceName, "pad") << "the newest request is the one on show";

  // Guessers on a thousand addresses, each asking for a code and answering it wrong: only
  // the global budget's burst is checked, then every answer is held off unread.
  int Checked = 0;
  for (int I = 0; I < 1000; ++I) {
    const QByteArray Device = Bytes16(0x90 + I % 100);
    if (Gate.Ask(Address(I), Device, "guesser").Status != TAdmissionStatus::asCodeShown)
      continue;
    const auto Exchange = ExchangeFor(Device);
    const auto Status = Answer(Address(I), Exchange, "000000").Status;
    EXPECT_NE(Status, TAdmissionStatus::asAdmitted);
    Checked += Status == TAdmissionStatus::asWrongCode ? 1 : 0;
  }
  const TAdmissionLimits Limits;
  EXPECT_LE(Checked, Limits.WrongBurst);
  // A year at that rate: the burst and one guess per refill, against a million codes.
  const auto Year = std::chrono::hours(24 * 365);
  const double GuessesAYear = Limits.WrongBurst + static_cast<double>(Year / Limits.WrongRefill);
  EXPECT_LT(GuessesAYear / 1e6, 0.3) << "the odds of one stranger admitted in a year";

  // The honest device's code outlived the crowd: the table drops answered attempts first.
  const auto Shown = Gate.PendingCodes();
  const auto Mine = std::find_if(Shown.begin(), Shown.end(), [](const TPendingCode &Code) { return Code.DeviceName == "pad"; });
  ASSERT_NE(Mine, Shown.end());
  // While the budget is spent no answer is checked, the right one neither; once it refilled,
  // the device asks again and its code admits it.
  const auto Exchange = ExchangeFor(Honest);
  EXPECT_EQ(Answer("10.0.0.2", Exchange, Mine->Code).Status, TAdmissionStatus::asHeldOff);
  Now += Limits.WrongRefill;
  ASSERT_EQ(Gate.Ask("10.0.0.2", Honest, "pad").Status, TAdmissionStatus::asCodeShown);
  EXPECT_EQ(Answer("10.0.0.2", Exchange, Gate.Pending()->Code).Status, TAdmissionStatus::asAdmitted);
}

TEST_F(TGateFixture, ACodeNeverAdmitsADeviceThatIsAdmittedAlready) {
  const QByteArray Device = Bytes16(0x40);
  Store.Admit({Device, "pad", QByteArray(32, 's')});
  // Someone asks under the admitted device's id: no code shows, so none can be read off the
  // screen and answered in its name.
  EXPECT_EQ(Gate.Ask("10.0.0.9", Device, "impostor").Status, TAdmissionStatus::asBusy);
  EXPECT_FALSE(Gate.Pending());
  const auto Exchange = ExchangeFor(Device);
  EXPECT_EQ(Answer("10.0.0.9", Exchange, "123456").Status, TAdmissionStatus::asNoCodePending);
  EXPECT_EQ(Store.Find(Device)->Secret, QByteArray(32, 's'));
  // Once the presenter forgets it, the device may ask again.
  Store.Forget(Device);
  EXPECT_EQ(Gate.Ask("10.0.0.9", Device, "pad").Status, TAdmissionStatus::asCodeShown);
}

// Without a config folder in the environment Qt falls back to /.config, which belongs to no
// user: nothing is kept there, and both sides go on in memory for the run.
TEST(AdmissionFiles, TheConfigFolderComesFromTheEnvironmentAndWithoutOneNothingIsKept) {
  const struct {
    const char *What;
    std::optional<QByteArray> XdgConfigHome, Home;
    QString File; ///< where the desktop's file goes; empty: nowhere
  } Cases[] = {
      {"the XDG folder", "/srv/xdg", "/home/ann", "/srv/xdg/tolvane-desktop/admission.json"},
      {"the XDG folder without a home", "/srv/xdg", std::nullopt, "/srv/xdg/tolvane-desktop/admission.json"},
      {"the home's", std::nullopt, "/home/ann", "/home/ann/.config/tolvane-desktop/admission.json"},
      {"a relative XDG folder is not one", "xdg", "/home/ann", "/home/ann/.config/tolvane-desktop/admission.json"},
      {"neither", std::nullopt, std::nullopt, ""},
      {"an empty home", std::nullopt, "", ""},
      {"a relative XDG folder and no home", "xdg", std::nullopt, ""},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TScopedEnvironment Environment{{"XDG_CONFIG_HOME", Case.XdgConfigHome}, {"HOME", Case.Home}};
    EXPECT_EQ(TDeviceStore::DefaultPath().toStdString(), Case.File.toStdString());
    EXPECT_EQ(TClientKeyring::DefaultPath().isEmpty(), Case.File.isEmpty());
  }

  // In memory, for the run: ids stay, what is admitted and remembered holds, nothing fails.
  const TScopedEnvironment Nowhere{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  TDeviceStore Store(TDeviceStore::DefaultPath());
  TClientKeyring Keyring(TClientKeyring::DefaultPath());
  EXPECT_EQ(Store.BoardId().size(), Admission::cIdSize);
  EXPECT_EQ(Keyring.DeviceId().size(), Admission::cIdSize);
  Store.Admit({Keyring.DeviceId(), "pad", QByteArray(32, 's')});
  Keyring.Remember(Store.BoardId(), "desk", QByteArray(32, 's'), {});
  EXPECT_TRUE(Store.Find(Keyring.DeviceId()));
  EXPECT_EQ(Keyring.SecretFor(Store.BoardId()), QByteArray(32, 's'));
  EXPECT_FALSE(Store.Problem());
  EXPECT_FALSE(Keyring.Problem());
}

// A file that cannot be written is named with the reason, on both sides, which still work
// in memory for the run.
TEST(AdmissionFiles, AFileThatCannotBeWrittenIsNamedWithItsReason) {
  QTemporaryDir Dir;
  QFile Blocker(Dir.filePath("blocker")); // a file where a folder should be: even root cannot write under it
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  const QString Unwritable = Dir.filePath("blocker/tolvane/admission.json");

  TDeviceStore BlockedStore(Unwritable);
  EXPECT_EQ(BlockedStore.Problem().value_or("").toStdString(),
            "cannot keep the admitted devices in " + Unwritable.toStdString() + ": Not a directory");
  BlockedStore.Admit({Bytes16(0x40), "pad", QByteArray(32, 's')});
  EXPECT_TRUE(BlockedStore.Find(Bytes16(0x40)));
  TClientKeyring BlockedKeyring(Unwritable);
  EXPECT_EQ(BlockedKeyring.Problem().value_or("").toStdString(), "Not a directory");
  EXPECT_EQ(BlockedKeyring.Path(), Unwritable);

  TDeviceStore Store(Dir.filePath("config/tolvane-desktop/admission.json"));
  TClientKeyring Keyring(Dir.filePath("config/tolvane/admission.json"));
  Keyring.Remember(Store.BoardId(), "desk", QByteArray(32, 's'), {});
  EXPECT_FALSE(Store.Problem());
  EXPECT_FALSE(Keyring.Problem());
  EXPECT_EQ(TClientKeyring(Dir.filePath("config/tolvane/admission.json")).SecretFor(Store.BoardId()), QByteArray(32, 's'));
}

} // namespace
