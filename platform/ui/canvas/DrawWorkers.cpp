// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawWorkers.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Below the window's thread and the display server, which must answer within a frame even
// while both cores draw: at nice 10 a worker gets about a tenth of a core they want.
constexpr int cWorkerNice = 10;

} // namespace

TDrawWorkers::TDrawWorkers(std::size_t Threads) {
  if (Threads == 0)
    Threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  fThreads.reserve(Threads);
  for (std::size_t I = 0; I < Threads; ++I)
    fThreads.emplace_back([this](const std::stop_token &Stop) { Work(Stop); });
}

TDrawWorkers::~TDrawWorkers() {
  for (auto &Thread : fThreads)
    Thread.request_stop();
  fThreads.clear(); // joins: a running task finishes first
  fTasks.clear();
}

void TDrawWorkers::Push(std::function<void()> Task) {
  {
    const std::scoped_lock Lock(fMutex);
    fTasks.push_back(std::move(Task));
  }
  fWake.notify_one();
}

void TDrawWorkers::Hold() {
  const std::scoped_lock Lock(fMutex);
  fHeld = true;
}

void TDrawWorkers::Release() {
  {
    const std::scoped_lock Lock(fMutex);
    fHeld = false;
  }
  fWake.notify_all();
}

void TDrawWorkers::Work(const std::stop_token &Stop) {
  // Linux gives each thread its own nice value; failing to lower it only costs smoothness.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), cWorkerNice);
  for (;;) {
    std::function<void()> Task;
    {
      std::unique_lock Lock(fMutex);
      if (!fWake.wait(Lock, Stop, [this] { return !fHeld && !fTasks.empty(); }))
        return; // asked to stop
      Task = std::move(fTasks.front());
      fTasks.pop_front();
    }
    Task();
  }
}
