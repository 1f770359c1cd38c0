// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs handed to another thread through a queue of ours and a data-less wake-up.
#include "tether/JobQueue.h"

#include <QThread>

#include <future>
#include <utility>

void TJobQueue::Push(std::function<void()> Job) {
  {
    const std::lock_guard Lock(fMutex);
    fJobs.push_back(std::move(Job));
  }
  QMetaObject::invokeMethod(this, &TJobQueue::Drain, Qt::QueuedConnection);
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

void TJobQueue::Drain() {
  for (;;) {
    std::function<void()> Job;
    {
      const std::lock_guard Lock(fMutex);
      if (fJobs.empty())
        return;
      Job = std::move(fJobs.front());
      fJobs.pop_front();
    }
    Job();
  }
}
