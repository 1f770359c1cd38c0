// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas that keeps what earlier replays recorded, so a replay can skip its unchanged start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

/// Items taken out of the middle of a source's list since the revision a canvas recorded.
struct TRemovedItems {
  std::uint32_t First = 0; ///< in the list as the canvas recorded it
  std::uint32_t Count = 0;
  /// The leading items of the list now that are the recorded ones without those, in order.
  std::uint32_t Kept = 0;
};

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
  /// Called before Resume when the only edit of the recorded list since its revision, but for
  /// items added or dropped at the end, took Items out of its middle. The canvas may then
  /// find what the items after them give among what it recorded (Held).
  virtual void Removed(const TRemovedItems &Items) { static_cast<void>(Items); }
  /// Called after BeginItem(Index) answered true: the item the source replays next. Index,
  /// unless the canvas holds what the items from Index on give, as an earlier replay
  /// recorded them: it then takes them as given up to the item it returns (at most the Kept
  /// of Removed), with the pen and fill as they stood there.
  virtual std::uint32_t Held(std::uint32_t Index) { return Index; }
  /// Called before item Index is replayed. False: the canvas takes no more in this paint
  /// (it keeps a long replay from holding one paint); the source stops before Index and
  /// calls Recorded, and a later paint resumes there like any other.
  virtual bool BeginItem(std::uint32_t Index) = 0;
  /// The replay of Source's list at Revision has ended: complete, or where BeginItem
  /// stopped it.
  virtual void Recorded(const std::shared_ptr<const void> &Source, std::uint64_t Revision) = 0;
};
