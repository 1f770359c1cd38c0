// SPDX-License-Identifier: GPL-3.0-or-later
// TJournalWriter: the journal's file work (writes, syncs to the disk, the rename of a file
// written afresh) on a thread of its own, so none of it holds the window's thread.
#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

/// Does what it is given in order, on its own thread. The first failure is kept (Problem)
/// and every write after it is dropped; removals still run. Destroying it finishes what was
/// given first. Plain std threads and a std::mutex, so every hand-over is one
/// ThreadSanitizer sees.
class TJournalWriter {
public:
  TJournalWriter();
  ~TJournalWriter();
  TJournalWriter(const TJournalWriter &) = delete;
  TJournalWriter &operator=(const TJournalWriter &) = delete;

  /// Makes a file's bytes: appends them to the buffer it is given.
  using TMake = std::function<void(std::vector<std::uint8_t> &)>;
  /// Writes the Bytes bytes Make gives to Path + ".new" (owner-only, in a folder made
  /// owner-only), syncs it and renames it over Path; the appends after it go to that file.
  /// Make runs on the writer's thread, so a whole board is encoded off the caller's.
  void Restart(const QString &Path, std::size_t Bytes, TMake Make);
  /// Writes Bytes (copied) at the end of the file the last Restart made.
  void Append(std::span<const std::uint8_t> Bytes);
  /// Syncs what was written to the disk.
  void Sync();
  /// Closes the file and removes Paths.
  void Remove(std::vector<QString> Paths);
  /// Returns once everything given so far is done.
  void Wait();
  /// Bytes given to Restart and Append not written yet.
  [[nodiscard]] std::size_t Queued() const;

  [[nodiscard]] std::optional<QString> Problem() const;

  /// Buffers up to this size, once written, take the next bytes given; larger ones are freed.
  static constexpr std::size_t cSpareBytes = std::size_t{8} << 20;

private:
  static constexpr std::size_t cSpares = 3;

  struct TTask {
    std::function<void()> Run;
    std::size_t Bytes = 0; ///< of Restart or Append, counted in Queued until it ran
  };

  void Push(std::function<void()> Task, std::size_t Bytes = 0);
  void Run(const std::stop_token &Stop);
  // On the writer's thread only.
  void WriteAfresh(const QString &Path, const std::vector<std::uint8_t> &Bytes);
  void WriteAll(const std::vector<std::uint8_t> &Bytes, const QString &Path);
  [[nodiscard]] std::vector<std::uint8_t> Spare(std::size_t Bytes);
  void Recycle(std::vector<std::uint8_t> &Bytes);
  void Fail(const QString &Words);
  void Close();

  mutable std::mutex fMutex;
  std::condition_variable_any fWake;
  std::condition_variable fDone;
  std::deque<TTask> fTasks;
  std::uint64_t fGiven = 0;
  std::uint64_t fFinished = 0;
  std::size_t fQueued = 0;
  std::optional<QString> fProblem;
  std::vector<std::vector<std::uint8_t>> fSpares; // written and emptied

  int fFile = -1;  // the writer's thread's
  QString fWriting; // the path fFile was opened as, for messages
  std::jthread fThread; // last: it stops and joins before the rest goes
};
