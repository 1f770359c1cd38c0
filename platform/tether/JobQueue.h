// SPDX-License-Identifier: GPL-3.0-or-later
// TJobQueue: jobs handed to the thread a QObject lives on, in order.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

/// The jobs wait in a queue of ours under a std::mutex; Qt's event queue only carries a
/// wake-up without data. So every hand-over between threads is one that ThreadSanitizer
/// sees, although the Qt library is not built for it.
class TJobQueue final : public QObject {
public:
  /// Runs Job on this object's thread, after the jobs pushed before it. A job still queued
  /// when the queue is destroyed never runs.
  void Push(std::function<void()> Job);
  /// Pushes Job and waits until it ran; directly when called on this object's thread.
  void RunAndWait(const std::function<void()> &Job);

private:
  void Drain();

  std::mutex fMutex;
  std::deque<std::function<void()>> fJobs;
};
