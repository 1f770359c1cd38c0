// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing's commands as the retained canvas holds them, lent to readers on other threads.
#pragma once

#include "CanvasCommand.h"
#include "CommandList.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

/// The commands of the last replay. A source that says which of its items are unchanged
/// has the record rewound to a point before the first changed one; the replay from there
/// writes nothing while it repeats what the record holds, and the record is cut where it
/// first differs. Where it differs because a run of the last replay's commands was taken out
/// (one stroke undone from the middle), the record can pass over that run instead (Skip):
/// the replay then goes on comparing with the commands after it, moving each one it repeats
/// down in place, so the commands after a removed stroke are neither cut nor recorded anew.
class TCommandRecord {
public:
  /// Reserve: commands the list holds before it moves.
  explicit TCommandRecord(std::size_t Reserve = TCommandList::cDefaultReserve)
      : fCommands(std::make_shared<TCommandList>(Reserve)) {}

  /// The replay goes on from Count, which must be at most Size.
  void Rewind(std::size_t Count) { fPosition = Count; }
  /// Where the replay stands; the commands past it are the last replay's.
  [[nodiscard]] std::size_t Position() const { return fPosition; }
  /// Whether Command is the one the record holds where the replay stands; if so the replay
  /// goes past it.
  bool Repeats(const TCanvasCommand &Command) {
    const std::size_t At = fPosition < fGapAt ? fPosition : fPosition + fGap;
    if (At == fCommands->size() || !((*fCommands)[At] == Command))
      return false;
    if (At != fPosition) {
      if (fLent && fPosition < fLentCount)
        Own();
      (*fCommands)[fPosition] = Command;
      ++fGapAt;
    }
    ++fPosition;
    return true;
  }
  /// Where in the last replay's commands the replay's next command is compared.
  [[nodiscard]] std::size_t Compared() const { return fPosition < fGapAt ? fPosition : fPosition + fGap; }
  /// The last replay's commands past that point.
  [[nodiscard]] std::size_t Ahead() const { return fCommands->size() - Compared(); }
  /// The replay repeats the next Count of them (at most Ahead), as Repeats takes one.
  void Pass(std::size_t Count);
  /// Where the replay differs, with no run passed over yet: whether Command comes later in
  /// the commands past Position. If so the run before it is taken as removed and returned
  /// (valid until the next Repeats, which Command then passes); the replay goes on comparing
  /// with what follows the run. Empty when Command is not there.
  std::span<const TCanvasCommand> Skip(const TCanvasCommand &Command);
  /// Whether a run is passed over; the record is cut where the replay ends or differs again.
  [[nodiscard]] bool Skipping() const { return fGap != 0; }
  /// While a run is passed over: the commands after it that the replay repeated, now moved
  /// down over it, and those it has not reached yet.
  [[nodiscard]] std::span<const TCanvasCommand> MovedDown() const {
    return Physical().subspan(fGapStart, fGapAt - fGapStart);
  }
  [[nodiscard]] std::span<const TCanvasCommand> AfterSkipped() const { return Physical().subspan(fGapAt + fGap); }

  /// Adds Command where the replay stands, which must be the end, with no run skipped.
  void Append(const TCanvasCommand &Command) {
    if (fLent && (fCommands->size() < fLentCount || fCommands->size() == fCommands->capacity()))
      Own();
    fCommands->push_back(Command);
    fPosition = fCommands->size();
  }
  /// Drops the commands from Count on, and the skipped run; the replay stands at most there.
  /// Count must be at most where the replay stands while a run is skipped.
  void Truncate(std::size_t Count);

  /// Past the replay's position a skipped run is not counted, and Commands() holds it: cut
  /// the record first.
  [[nodiscard]] std::size_t Size() const { return fCommands->size() - fGap; }
  [[nodiscard]] std::span<const TCanvasCommand> Commands() const { return Physical().first(fGap == 0 ? Physical().size() : fGapAt); }
  [[nodiscard]] std::size_t Bytes() const { return fCommands->Bytes(); }
  /// Commands the list holds before it moves.
  [[nodiscard]] std::size_t Room() const { return fCommands->capacity(); }

  /// The list, for a reader on another thread that reads its first Size() commands through
  /// their data pointer. Until Reclaim, commands appended past them are written in place
  /// while the list has room, and the record copies the list once before it would cut under
  /// the reader or move the commands.
  [[nodiscard]] std::shared_ptr<const TCommandList> Lend() {
    fLent = true;
    fLentCount = std::max(fLentCount, fCommands->size());
    return fCommands;
  }
  /// No reader of what Lend gave is left.
  void Reclaim() {
    fLent = false;
    fLentCount = 0;
  }

private:
  void Own();
  [[nodiscard]] std::span<const TCanvasCommand> Physical() const { return {fCommands->data(), fCommands->size()}; }

  std::shared_ptr<TCommandList> fCommands; // shared with the readers while lent
  bool fLent = false;
  std::size_t fLentCount = 0; // the readers read no further
  std::size_t fPosition = 0;
  // A skipped run: fGap commands at fGapAt, where the next repeated command is moved down to;
  // the run began at fGapStart.
  std::size_t fGap = 0;
  std::size_t fGapAt = 0;
  std::size_t fGapStart = 0;
};
