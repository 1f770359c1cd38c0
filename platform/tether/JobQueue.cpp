// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs handed to another thread through a queue of ours and a data-less wake-up.
#include "tether/JobQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <future>
#include <utility>

TJobQueue::~TJobQueue() {
  // The thread's last look at the queue was under the lock; taking it orders that before
  // the memory goes (QThread::wait alone is a sync the sanitizer cannot see).
  const std::lock_guard Lock(fMutex);
  fJobs.clear();
}

namespace {
// The wake-up's own event type, so that RunPendingHere picks out exactly these.
QEvent::Type WakeUp() {
  static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return Type;
}
} // namespace

void TJobQueue::RunPendingHere() { QCoreApplication::sendPostedEvents(nullptr, WakeUp()); }

void TJobQueue::Push(std::function<void()> Job) {
  {
    const std::lock_guard Lock(fMutex);
    fJobs.push_back(std::move(Job));
    if (std::exchange(fWoken, true))
      return;
  }
  QCoreApplication::postEvent(this, new QEvent(WakeUp()));
}

void TJobQueue::RunAndWait(const std::function<void()> &Job) {
  if (QThread::currentThread() == thread()) {
    Job();
    return;
  }
  std::promise<void> Done;
  auto Ran = Done.get_future();
  Push([&] {
    Job();
    Done.set_value();
  });
  Ran.wait();
}

bool TJobQueue::event(QEvent *Event) {
  Drain(); // whatever the event: an empty queue costs nothing, and the event is not looked at
  return QObject::event(Event);
}

void TJobQueue::Drain() {
  for (;;) {
    std::function<void()> Job;
    {
      const std::lock_guard Lock(fMutex);
      if (fJobs.empty()) {
        fWoken = false;
        return;
      }
      Job = std::move(fJobs.front());
      fJobs.pop_front();
    }
    Job();
  }
}
