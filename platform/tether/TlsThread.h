// SPDX-License-Identifier: GPL-3.0-or-later
// TTlsThread: a QThread whose code uses TLS sockets or libcrypto.
#pragma once

#include <QThread>

/// Frees OpenSSL's state for the thread as its work ends, before the thread reports finished.
/// QThread::wait returns before the thread's thread-local destructors run, and OpenSSL frees
/// that state (its random generators, its error queue) in one of them: a process that ends
/// right after the wait races its exit's own cleanup against it, a double free or a leak.
class TTlsThread : public QThread {
public:
  using QThread::QThread;

protected:
  /// What the thread does: its event loop, unless a subclass does more.
  virtual void Work() { exec(); }

private:
  void run() final;
};
