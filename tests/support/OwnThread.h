// SPDX-License-Identifier: GPL-3.0-or-later
// TOnOwnThread: an object built, run and destroyed on a thread of its own with an event loop,
// so that a test can block in a send while the receiving end's handlers run elsewhere.
#pragma once

#include "tether/JobQueue.h"
#include "tether/TlsThread.h"

#include <QObject>

#include <functional>
#include <memory>

template <typename T> class TOnOwnThread {
public:
  /// Make runs on the new thread; whatever T creates there belongs to that thread.
  explicit TOnOwnThread(const std::function<std::unique_ptr<T>()> &Make) {
    fThread.start();
    fAnchor.moveToThread(&fThread);
    Run([&] { fObject = Make(); });
  }
  ~TOnOwnThread() {
    Run([&] { fObject.reset(); });
    fThread.quit();
    fThread.wait();
  }
  TOnOwnThread(const TOnOwnThread &) = delete;
  TOnOwnThread &operator=(const TOnOwnThread &) = delete;

  /// Runs Job on the object's thread and waits for it.
  void Run(const std::function<void()> &Job) { fAnchor.RunAndWait(Job); }
  T &operator*() const { return *fObject; }
  T *operator->() const { return fObject.get(); }

private:
  TTlsThread fThread;
  TJobQueue fAnchor;
  std::unique_ptr<T> fObject;
};
