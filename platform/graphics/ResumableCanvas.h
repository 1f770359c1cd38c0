// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas that keeps what earlier replays recorded, so a replay can skip its unchanged start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

/// Implemented by a canvas (beside TCanvas) that records what it is given and keeps it. A
/// source that replays a list of items onto it asks which revision of its list the canvas
/// last recorded, works out how many leading items have not changed since, and resumes
/// there: the canvas takes those items' output as already given, so a replay costs what
/// changed, not the whole list. Source identifies the list's owner; the canvas holds it weakly.
class TResumableCanvas {
public:
  TResumableCanvas() = default;
  TResumableCanvas(const TResumableCanvas &) = delete;
  TResumableCanvas &operator=(const TResumableCanvas &) = delete;
  virtual ~TResumableCanvas() = default;

  /// The revision of Source's list the canvas last recorded in full and can resume from in
  /// this paint; none when the canvas holds nothing of Source it can reuse.
  [[nodiscard]] virtual std::optional<std::uint64_t>
  RecordedRevision(const std::shared_ptr<const void> &Source) const = 0;
  /// Takes the output of items [0, Unchanged) as recorded last time and returns the item the
  /// source must replay from (at most Unchanged), with the pen and fill as they stood there.
  virtual std::uint32_t Resume(std::uint32_t Unchanged) = 0;
  /// Called before item Index is replayed. False: the canvas takes no more in this paint
  /// (it keeps a long replay from holding one paint); the source stops before Index and
  /// calls Recorded, and a later paint resumes there like any other.
  virtual bool BeginItem(std::uint32_t Index) = 0;
  /// The replay of Source's list at Revision has ended: complete, or where BeginItem
  /// stopped it.
  virtual void Recorded(const std::shared_ptr<const void> &Source, std::uint64_t Revision) = 0;
};
