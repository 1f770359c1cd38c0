// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the last paint, compared with the next paint while it records.
#pragma once

#include "CanvasCommand.h"
#include "CommandList.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

/// Holds one paint's commands. The next paint overwrites them in place: while it repeats
/// the last one nothing is written, so recording is also the comparison, and a drawing of a
/// million segments costs one list, not two.
class TCommandLog {
public:
  /// Reserve: commands the list holds before it moves.
  explicit TCommandLog(std::size_t Reserve = TCommandList::cDefaultReserve)
      : fCommands(std::make_shared<TCommandList>(Reserve)) {}
  /// Starts recording a paint; the last paint's commands are what it compares with.
  void Begin();
  void Add(const TCanvasCommand &Command) {
    if (!fDiverged && fCount < fPrevious && (*fCommands)[fCount] == Command) {
      ++fCount;
      return;
    }
    Diverge(Command);
  }
  /// Takes the last paint's first Count commands as this paint's, unrecorded: the caller
  /// knows they are the same. Only right after Begin, with Count within the last paint.
  void ResumeAt(std::size_t Count);
  /// Takes back a paint that recorded nothing: the last paint's commands stay in force.
  void Rollback();
  /// Makes the next paint compare with nothing, as when what it compares with is gone.
  void Forget() {
    fCount = 0;
    fKeepRest = false;
  }
  /// Ends a paint that recorded only a first part: the next paint compares with these
  /// commands and, past them, with the rest of the last paint's.
  void KeepRest() { fKeepRest = true; }
  /// Whether this paint differed from the last one.
  [[nodiscard]] bool Diverged() const { return fDiverged; }

  [[nodiscard]] std::size_t Size() const { return fCount; }
  /// The length of the last paint's list, which this one compares with.
  [[nodiscard]] std::size_t Previous() const { return fPrevious; }
  [[nodiscard]] std::span<const TCanvasCommand> Commands() const { return {fCommands->data(), fCount}; }
  /// How many leading commands this paint shares with the last one.
  [[nodiscard]] std::size_t CommonPrefix() const;
  [[nodiscard]] std::size_t Bytes() const { return fCommands->Bytes(); }
  /// Commands the list holds before it moves.
  [[nodiscard]] std::size_t Room() const { return fCommands->capacity(); }

  /// The list, for a reader on another thread that reads its first Size() commands through
  /// their data pointer. Until Reclaim, the log writes past them in place while the list
  /// has room (strokes that arrive meanwhile), and into a copy of its own before it writes
  /// under the reader or would move the commands.
  [[nodiscard]] std::shared_ptr<const TCommandList> Lend() {
    fLent = true;
    fLentCount = std::max(fLentCount, fCount);
    return fCommands;
  }
  /// No reader of what Lend gave is left.
  void Reclaim() {
    fLent = false;
    fLentCount = 0;
  }

private:
  void Diverge(const TCanvasCommand &Command);
  void Own();

  // Entries past fCount are stale. Shared with a reader while lent.
  std::shared_ptr<TCommandList> fCommands;
  bool fLent = false;
  std::size_t fLentCount = 0; // the readers read no further
  std::size_t fCount = 0;
  std::size_t fPrevious = 0; // length of the last paint
  std::size_t fCommon = 0;   // where this paint first differed, once fDiverged
  bool fDiverged = false;
  bool fKeepRest = false;
};
