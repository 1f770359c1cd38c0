// SPDX-License-Identifier: GPL-3.0-or-later
// TAdmissionGate: the desktop's decisions on who may draw. It hands out one code per
// attempt (several devices' attempts may wait at once), checks answers and proofs, admits
// devices into the store, and bounds guessing: 5 wrong answers from an address end its
// attempt and hold it off for a while, and wrong code answers from all addresses together
// draw on one slowly refilled budget.
#pragma once

#include "admission/AdmissionCrypto.h"
#include "admission/DeviceStore.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

/// The desktop's answer to an admission request; the values are also its wire codes.
enum class TAdmissionStatus : std::uint8_t {
  asAdmitted = 0,      ///< the session may draw
  asCodeShown = 1,     ///< a code is on the desktop's screen: answer with it
  asWrongCode = 2,     ///< not the code shown; the attempt goes on while tries are left
  asHeldOff = 3,       ///< too many wrong answers from this address: try again later
  asUnknownDevice = 4, ///< the desktop does not know this device (it was forgotten): ask for a code
  asNoCodePending = 5, ///< an answer without a code shown for this device: ask first
  asBusy = 6,          ///< another device's code is on the screen: try again later
  asWrongProof = 7,    ///< the device's proof did not match the secret the desktop keeps
  /// The device's TLS certificate is not the one it was admitted with: the presenter forgets
  /// the device to admit it again.
  asCertificateChanged = 8,
  /// The desktop's half of a code exchange, with its confirmation: the device confirms next.
  asCodeExchanged = 9,
  /// A code answer of the kind before the code exchange: refused unchecked, nothing counted.
  asOldCodeAnswer = 10,
};


struct TAdmissionLimits {
  std::chrono::milliseconds CodeLife{120000}; ///< a code is valid this long
  int MaxWrong = 5;                           ///< wrong answers that end an attempt
  std::chrono::milliseconds HoldOff{60000};   ///< how long an address is then turned away
  /// Attempts waiting at once, each with its own code; one per address and per device.
  std::size_t MaxAttempts = 16;
  /// With every place taken, an attempt nobody answered yet stays at least this long.
  std::chrono::milliseconds MinShown{10000};
  /// Wrong code answers from all addresses together: at most WrongBurst at once, and one
  /// more each WrongRefill. While none is left, no code answer is checked ("held off").
  int WrongBurst = 10;
  std::chrono::milliseconds WrongRefill{120000};
};

/// The code on the screen, for the banner.
struct TPendingCode {
  QString DeviceName;
  QString Code;
  QString Address;
  QByteArray DeviceId; ///< the device that asked, to dismiss its request by
  friend bool operator==(const TPendingCode &, const TPendingCode &) = default;
};

class TAdmissionGate {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  struct TAnswer {
    TAdmissionStatus Status = TAdmissionStatus::asWrongCode;
    int TriesLeft = 0; ///< for a code answer
  };

  explicit TAdmissionGate(TDeviceStore &Store, TAdmissionLimits Limits = {},
                          TClock Now = [] { return std::chrono::steady_clock::now(); });

  [[nodiscard]] TDeviceStore &Store() const { return fStore; }
  /// Every device is admitted without a code.
  void SetOpenBoard(bool Value) { fOpenBoard = Value; }
  [[nodiscard]] bool OpenBoard() const { return fOpenBoard; }
  /// Every attempt shows this code instead of a fresh one (unattended setups); empty: fresh.
  void SetFixedCode(QString Code);

  /// A device without a secret here asks to be admitted: shows a code (the same one while
  /// its attempt lasts). A device already admitted gets no code ("busy") until the
  /// presenter forgets it, so a code read off the screen never takes over its place.
  TAnswer Ask(const QString &Address, const QByteArray &DeviceId, const QString &Name);
  struct TExchanged {
    TAnswer Answer;
    QByteArray Share{};      ///< with asCodeExchanged: the desktop's share
    QByteArray Confirmation{}; ///< with asCodeExchanged: the desktop's confirmation
  };
  /// The device's share of a code exchange over the code shown (a valid point: see
  /// Admission::IsShare). It counts as a wrong answer until the device confirms it with
  /// ConfirmCode: an exchange is a guess whether or not it is ever confirmed.
  TExchanged ExchangeCode(const QString &Address, const Admission::TExchange &Exchange, const QByteArray &Share);
  /// The device's confirmation of the exchange this session opened (the same nonces). Right:
  /// the device is admitted with the secret of the exchange, and its try is given back.
  TAnswer ConfirmCode(const QString &Address, const Admission::TExchange &Exchange, const QByteArray &Confirmation);
  /// A remembered device proves it holds its secret, over the certificate it was admitted
  /// with (one admitted before certificates were kept pins the one it proves over now).
  TAnswer Prove(const QString &Address, const Admission::TExchange &Exchange, const QByteArray &Proof);
  /// The newest code on the screen, if one is and it has not expired (expired ones go).
  [[nodiscard]] std::optional<TPendingCode> Pending();
  /// Every code on the screen, oldest first.
  [[nodiscard]] std::vector<TPendingCode> PendingCodes();
  /// The device's request goes, with its code: the presenter dismissed it, or the session
  /// that asked ended. False when it had none. Its next answer is "ask first".
  bool Withdraw(const QByteArray &DeviceId);

private:
  /// A code exchange waiting for the device's confirmation.
  struct TOpenExchange {
    QByteArray ListenerNonce;
    QByteArray ClientNonce;
    QByteArray Expected; ///< the device's confirmation, when it used the code shown
    QByteArray Secret;
    QByteArray Certificate;
  };
  struct TAttempt {
    QString Address;
    QByteArray DeviceId;
    QString Name;
    QString Code;
    std::chrono::steady_clock::time_point Expires;
    int Answers = 0; ///< answers to this code, checked or held off
    std::optional<TOpenExchange> Open{};
  };
  struct TSource {
    int Wrong = 0;
    std::chrono::steady_clock::time_point HeldUntil{};
  };
  [[nodiscard]] bool HeldOff(const QString &Address, std::chrono::steady_clock::time_point Now);
  /// Counts a wrong answer; true when it put the address on hold.
  bool Wrong(const QString &Address, std::chrono::steady_clock::time_point Now);
  /// The address's count of wrong answers, kept within bounds.
  TSource &SourceOf(const QString &Address, std::chrono::steady_clock::time_point Now);
  /// Puts the address on hold when its wrong answers used up its tries; true when it did.
  bool HoldIfSpent(const QString &Address, std::chrono::steady_clock::time_point Now);
  void DropExpired(std::chrono::steady_clock::time_point Now);
  /// Takes one wrong answer from the global budget; false when none is left.
  bool TakeGlobalWrong(std::chrono::steady_clock::time_point Now);
  [[nodiscard]] bool GlobalWrongLeft(std::chrono::steady_clock::time_point Now);
  std::vector<TAttempt>::iterator AttemptOf(const QByteArray &DeviceId);

  TDeviceStore &fStore;
  const TAdmissionLimits fLimits;
  const TClock fNow;
  std::atomic<bool> fOpenBoard{false};
  std::mutex fMutex;
  QString fFixedCode;
  std::vector<TAttempt> fAttempts; ///< oldest first
  std::map<QString, TSource> fSources;
  double fGlobalWrong;             ///< wrong answers the global budget still takes
  std::optional<std::chrono::steady_clock::time_point> fRefilled; ///< when fGlobalWrong was last brought up to date
};
