// SPDX-License-Identifier: GPL-3.0-or-later
// Who sent each kept action of the desktop's drawing, so that one device's undo removes its
// own last stroke with the pen actions it sent for it, and nothing of anybody else's.
#pragma once

#include "scene/uScene.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

/// Lives beside the scene it describes; every action a device sends goes through Apply. A
/// device's stroke and the kept actions it sent since its previous stroke (its colour and
/// width) form one group, which UndoStroke removes as a whole, wherever other devices' work
/// lies in between. Qt-free, so every transport calls it with a device id of its own.
class TStrokeLedger {
public:
  /// Applies Action to Scene as AddAction does, with Device as the sender of what is kept.
  /// A bare undo still drops the last kept action, whoever sent it; a clear forgets all.
  void Apply(TScene &Scene, const TSceneAction &Action, const std::string &Device);
  /// Removes Device's last stroke and the actions of its group, telling Removed of each run
  /// of kept actions that went (first, count), from the end. False, changing nothing, when
  /// Device has no stroke in the drawing.
  bool UndoStroke(TScene &Scene, const std::string &Device,
                  const std::function<void(std::uint32_t First, std::uint32_t Count)> &Removed = {});
  /// The drawing was cleared or replaced other than through Apply: nobody owns anything.
  void Forget();

  /// For each kept action, whether Device sent it.
  [[nodiscard]] std::vector<bool> SentBy(const TScene &Scene, const std::string &Device);
  /// The sender of each kept action, for tests; empty for what nobody sent.
  [[nodiscard]] std::vector<std::string> Senders(const TScene &Scene);

private:
  // Entries name their device by number: a drawing may keep a million actions, and an id
  // string for each would cost more than the actions.
  static constexpr std::uint32_t cNobody = 0;
  // Entries are numbered as they are kept, in the list's order; a group is numbered as its
  // first entry, so an undo stops looking at the first entry older than the group.
  struct TEntry {
    std::uint32_t Device = cNobody;
    std::uint64_t Group = 0; // 0: no group (loaded from a file, or sent before we knew)
    std::uint64_t Number = 0;
  };
  // Brings the entries to the scene's length, should anything else have changed it.
  void Sync(const TScene &Scene);
  [[nodiscard]] std::uint32_t Number(const std::string &Device);

  std::vector<TEntry> fEntries; // one per kept action, in the scene's order
  std::vector<std::string> fDevices{std::string()}; // by number; cNobody is the empty name
  std::unordered_map<std::string, std::uint32_t> fNumbers;
  std::unordered_map<std::string, std::uint64_t> fOpenGroup; // a device's actions awaiting its stroke
  std::uint64_t fNextNumber = 1;
};
