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
/// first differs.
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
    if (fPosition == fCommands->size() || !((*fCommands)[fPosition] == Command))
      return false;
    ++fPosition;
    return true;
  }
  /// Adds Command where the replay stands, which must be the end.
  void Append(const TCanvasCommand &Command) {
    if (fLent && (fCommands->size() < fLentCount || fCommands->size() == fCommands->capacity()))
      Own();
    fCommands->push_back(Command);
    fPosition = fCommands->size();
  }
  /// Drops the commands from Count on; the replay stands at most there.
  void Truncate(std::size_t Count);

  [[nodiscard]] std::size_t Size() const { return fCommands->size(); }
  [[nodiscard]] std::span<const TCanvasCommand> Commands() const { return {fCommands->data(), fCommands->size()}; }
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

  std::shared_ptr<TCommandList> fCommands; // shared with the readers while lent
  bool fLent = false;
  std::size_t fLentCount = 0; // the readers read no further
  std::size_t fPosition = 0;
};
