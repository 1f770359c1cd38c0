// SPDX-License-Identifier: GPL-3.0-or-later
// A few threads that run drawing tasks off the window's thread, one per core.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Runs tasks first come, first served, on its own threads, which yield the cores to the
/// window's thread and the display server. Plain std threads and a
/// std::mutex, so every hand-over is one ThreadSanitizer sees. Destroying it waits for the
/// tasks that are running and drops those still queued.
class TDrawWorkers {
public:
  /// Threads: how many tasks run at once; 0 means one per core.
  explicit TDrawWorkers(std::size_t Threads = 0);
  ~TDrawWorkers();
  TDrawWorkers(const TDrawWorkers &) = delete;
  TDrawWorkers &operator=(const TDrawWorkers &) = delete;

  void Push(std::function<void()> Task);
  [[nodiscard]] std::size_t Threads() const { return fThreads.size(); }

  /// While held, queued tasks wait: a test can then act while a job is surely unfinished.
  void Hold();
  void Release();

private:
  void Work(const std::stop_token &Stop);

  std::mutex fMutex;
  std::condition_variable_any fWake;
  std::deque<std::function<void()>> fTasks;
  bool fHeld = false;
  std::vector<std::jthread> fThreads; // last: they stop and join before the queue goes
};
