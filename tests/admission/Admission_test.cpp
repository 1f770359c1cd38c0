// SPDX-License-Identifier: GPL-3.0-or-later
// Admission's proofs and its gate: the bytes docs/protocol.md shows, codes, expiry, hold-off;
// and where its files go, with what happens when they cannot be written.
#include "admission/AdmissionCrypto.h"
#include "admission/AdmissionGate.h"
#include "admission/ClientKeyring.h"
#include "admission/DeviceStore.h"
#include "admission/SecretFile.h"

#include "ScopedEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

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
    const char *Secret, *CodeProof, *SessionProof;
  } Cases[] = {
      {"without certificates", cExample, "f1aff4ed2bddff30d29bd27becfd1453980a589c90314b0f6e84a99d2d977a68",
       "c8539e1620483ba3a6a9a85f1282fe16a6c3831656241f4624c7a9199716615a",
       "f3a18c94bb0c85b9a962fa4721e99e0cd872791769a83eb15ce637a6a1618ada"},
      {"over TLS", cTlsExample, "0d6db5cb136af115bf0b67b316352f9562deff11da0ade0ff3af30a80f5a3a50",
       "2e117dc1f90b3e93dcc2a6e99e584db496ac5e76ede35dbec526adaf4bd70a8a",
       "5a0b6e6276113df8836153886a66c93d9fcc0c59a175a0615929a40e20f6af94"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QByteArray Secret = Admission::SecretFromCode("246810", Case.Exchange);
    EXPECT_EQ(Secret.toHex(), Case.Secret);
    EXPECT_EQ(Admission::CodeProof(Secret, Case.Exchange).toHex(), Case.CodeProof);
    EXPECT_EQ(Admission::SessionProof(Secret, Case.Exchange).toHex(), Case.SessionProof);
  }
}

// A relay shows each side a certificate of its own: the two sides' views of the session differ
// in one fingerprint, and so does every proof. Moving bytes between the two fingerprints
// changes it too.
TEST(AdmissionCrypto, AProofHoldsOnlyForTheCertificatesItWasMadeOver) {
  const QByteArray Secret = Admission::SecretFromCode("246810", cTlsExample);
  const QByteArray Proof = Admission::CodeProof(Secret, cTlsExample);
  auto OtherDesktop = cTlsExample;
  OtherDesktop.DesktopCertificate[0] = 'x';
  auto OtherClient = cTlsExample;
  OtherClient.ClientCertificate[31] = 'x';
  auto Shifted = cTlsExample;
  Shifted.DesktopCertificate += Shifted.ClientCertificate;
  Shifted.ClientCertificate.clear();
  auto NoClient = cTlsExample;
  NoClient.ClientCertificate.clear();
  for (const auto *Exchange : {&OtherDesktop, &OtherClient, &Shifted, &NoClient}) {
    EXPECT_NE(Admission::SecretFromCode("246810", *Exchange), Secret);
    EXPECT_NE(Admission::CodeProof(Secret, *Exchange), Proof);
  }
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

  QByteArray Proof(const QString &Code, const Admission::TExchange &Exchange) {
    return Admission::CodeProof(Admission::SecretFromCode(Code, Exchange), Exchange);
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
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", ExchangeFor(Device), Proof(Code, ExchangeFor(Device))).Status,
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
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", ExchangeFor(Device), Proof(Code, ExchangeFor(Device))).Status,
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
    EXPECT_EQ(Gate.AnswerCode("10.0.0.2", Exchange, Proof(Wrong, Exchange)).Status, TAdmissionStatus::asWrongCode);
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", Exchange, Proof(Wrong, Exchange)).Status, TAdmissionStatus::asHeldOff);
  EXPECT_FALSE(Gate.Pending());
  Now += 59s;
  EXPECT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asHeldOff);
  EXPECT_EQ(Gate.Ask("10.0.0.3", Device, "pad").Status, TAdmissionStatus::asCodeShown) << "only that address waits";
  Now += 121s; // the other address's code expired, and the hold is over
  ASSERT_EQ(Gate.Ask("10.0.0.2", Device, "pad").Status, TAdmissionStatus::asCodeShown);
  const QString Fresh = Gate.Pending()->Code;
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", Exchange, Proof(Fresh, Exchange)).Status, TAdmissionStatus::asAdmitted);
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
    const auto Answer = Gate.AnswerCode(Address(I), Exchange, Proof("000000", Exchange)).Status;
    EXPECT_NE(Answer, TAdmissionStatus::asAdmitted);
    Checked += Answer == TAdmissionStatus::asWrongCode ? 1 : 0;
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
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", Exchange, Proof(Mine->Code, Exchange)).Status, TAdmissionStatus::asHeldOff);
  Now += Limits.WrongRefill;
  ASSERT_EQ(Gate.Ask("10.0.0.2", Honest, "pad").Status, TAdmissionStatus::asCodeShown);
  EXPECT_EQ(Gate.AnswerCode("10.0.0.2", Exchange, Proof(Gate.Pending()->Code, Exchange)).Status, TAdmissionStatus::asAdmitted);
}

TEST_F(TGateFixture, ACodeNeverAdmitsADeviceThatIsAdmittedAlready) {
  const QByteArray Device = Bytes16(0x40);
  Store.Admit({Device, "pad", QByteArray(32, 's')});
  // Someone asks under the admitted device's id: no code shows, so none can be read off the
  // screen and answered in its name.
  EXPECT_EQ(Gate.Ask("10.0.0.9", Device, "impostor").Status, TAdmissionStatus::asBusy);
  EXPECT_FALSE(Gate.Pending());
  const auto Exchange = ExchangeFor(Device);
  EXPECT_EQ(Gate.AnswerCode("10.0.0.9", Exchange, Proof("123456", Exchange)).Status, TAdmissionStatus::asNoCodePending);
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
