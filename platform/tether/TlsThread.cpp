// SPDX-License-Identifier: GPL-3.0-or-later
#include "tether/TlsThread.h"

#include <openssl/crypto.h>

// Runs Work, then frees OpenSSL's state from the thread owning it.
void TTlsThread::run() {
  Work();
  OPENSSL_thread_stop();
}
