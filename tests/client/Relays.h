// SPDX-License-Identifier: GPL-3.0-or-later
// Someone on the path between a client and a desktop on loopback, on a thread of its own: a
// sniffer that copies the bytes unchanged and keeps them, or a man in the middle that ends
// TLS on both sides with certificates of its own and copies what it decrypts.
#pragma once

#include "tether/TlsThread.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>

class TRelay final : public TTlsThread {
public:
  enum class TKind { rkCopy, rkTerminate };
  TRelay(TKind Kind, std::uint16_t Target);
  ~TRelay() override;
  TRelay(const TRelay &) = delete;
  TRelay &operator=(const TRelay &) = delete;

  /// It listens on 127.0.0.2 at the desktop's port (0 until then).
  [[nodiscard]] std::uint16_t Port() const { return fPort.load(); }
  /// What it carried from the clients to the desktop, as it saw it (decrypted when it ends TLS).
  [[nodiscard]] QByteArray ToDesktop() const;
  /// What it carried from the desktop to the clients, likewise.
  [[nodiscard]] QByteArray ToClient() const;

private:
  void Work() override;
  void Keep(bool Upstream, const QByteArray &Bytes);

  const TKind fKind;
  const std::uint16_t fTarget;
  std::atomic<std::uint16_t> fPort{0};
  mutable std::mutex fMutex;
  QByteArray fToDesktop;
  QByteArray fToClient;
};
