// SPDX-License-Identifier: GPL-3.0-or-later
// TWebTokens: the one link token a page may join with, shown in the "Connect…" panel's QR
// code. A token admits one device once, and lapses when revoked or after its life.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

enum class TTokenCheck { tcAccepted, tcMissing, tcUnknown, tcExpired, tcUsed };

class TWebTokens {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TWebTokens(std::chrono::milliseconds Life = std::chrono::minutes(10),
                      TClock Now = [] { return std::chrono::steady_clock::now(); });

  /// A fresh token from the system's cryptographic source; the previous one lapses.
  QString Issue();
  /// No token is valid any more (the panel closed).
  void Revoke();
  /// The token in force, if one is and it has not expired.
  [[nodiscard]] std::optional<QString> Current() const;
  /// Whether a page proves it holds a token, given the token to check its proof against.
  using TProves = std::function<bool(const QString &Token)>;
  /// Checks the page's proof against the token in force and, when it holds, uses the token
  /// up and puts it in Taken. The page never sends the token itself.
  TTokenCheck Take(const TProves &Proves, QString &Taken);
  /// Checks the page's proof against the token in force and leaves it in force (a watch link
  /// admits any number of devices); the token proved in Proved.
  [[nodiscard]] TTokenCheck Check(const TProves &Proves, QString &Proved) const;

private:
  const std::chrono::milliseconds fLife;
  const TClock fNow;
  QString fToken;
  QString fUsed; // the last token taken, to tell "used" from "unknown"
  std::chrono::steady_clock::time_point fExpires{};
};

[[nodiscard]] const char *TokenCheckWords(TTokenCheck Check);
