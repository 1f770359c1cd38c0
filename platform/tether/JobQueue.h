// SPDX-License-Identifier: GPL-3.0-or-later
// TJobQueue: jobs handed to the thread a QObject lives on, in order.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

/// The jobs wait in a queue of ours under a std::mutex; Qt's event queue only carries a
/// wake-up event that our code never reads. So every hand-over between threads is one that
/// ThreadSanitizer sees, although the Qt library is not built for it.
class TJobQueue final : public QObject {
public:
  TJobQueue() = default;
  /// Destroy it once its thread has finished, or on that thread.
  ~TJobQueue() override;
  TJobQueue(const TJobQueue &) = delete;
  TJobQueue &operator=(const TJobQueue &) = delete;

  /// Runs Job on this object's thread, after the jobs pushed before it. A job still queued
  /// when the queue is destroyed never runs.
  void Push(std::function<void()> Job);
  /// Pushes Job and waits until it ran; directly when called on this object's thread.
  void RunAndWait(const std::function<void()> &Job);
  /// Runs the jobs of every queue living on the calling thread, and nothing else of its
  /// event loop: a thread blocked in a send thereby still runs the handlers it owes.
  static void RunPendingHere();

protected:
  bool event(QEvent *Event) override;

private:
  void Drain();

  std::mutex fMutex;
  std::deque<std::function<void()>> fJobs;
  bool fWoken = false; ///< a wake-up is on its way
};
