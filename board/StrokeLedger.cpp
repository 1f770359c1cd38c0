// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/StrokeLedger.h"

// Keeps a sender, a group and a number for each kept action, in a list that runs parallel to the
// scene's own. Apply, UndoStroke and the queries begin with Sync, which matches the lengths at the
// end: entries it adds belong to nobody, surplus ones are cut. UndoStroke cuts the same ranges
// from both lists, so an index means the same action in either.
void TStrokeLedger::Sync(const TScene &Scene) { fEntries.resize(Scene.ActionCount()); }

void TStrokeLedger::Forget() {
  fEntries.clear();
  fOpenGroup.clear();
  // The empty name stays at 0, so devices are numbered from 1 again; fNextNumber runs on.
  fDevices.resize(1);
  fNumbers.clear();
}

std::uint32_t TStrokeLedger::Number(const std::string &Device) {
  // The new number is the index the name is about to take in fDevices, so both must grow together.
  const auto [Known, Added] = fNumbers.try_emplace(Device, static_cast<std::uint32_t>(fDevices.size()));
  if (Added)
    fDevices.push_back(Device);
  return Known->second;
}

void TStrokeLedger::Apply(TScene &Scene, const TSceneAction &Action, const std::string &Device) {
  Sync(Scene);
  if (!TScene::IsKeptKind(Action.Action)) {
    Scene.AddAction(Action);
    if (Action.Action == TSceneActionType::saClear)
      Forget();
    Sync(Scene); // an undo drops the last entry
    return;
  }
  auto Open = fOpenGroup.find(Device);
  // With 5 as the next number, a colour, a width and a stroke get 5, 6 and 7, all in group 5; the
  // stroke then closes the group.
  const std::uint64_t Group = Open != fOpenGroup.end() ? Open->second : fNextNumber;
  Scene.AddAction(Action); // may raise: then nothing is noted
  fEntries.push_back({Number(Device), Group, fNextNumber++});
  if (Action.Action == TSceneActionType::saFreehand)
    fOpenGroup.erase(Device);
  else
    fOpenGroup[Device] = Group;
}

bool TStrokeLedger::UndoStroke(TScene &Scene, const std::string &Name,
                               const std::function<void(std::uint32_t, std::uint32_t)> &Removed) {
  Sync(Scene);
  const auto Known = fNumbers.find(Name);
  if (Known == fNumbers.end())
    return false;
  const std::uint32_t Device = Known->second;
  const auto Actions = Scene.Actions();
  std::size_t Last = fEntries.size();
  while (Last > 0 && (fEntries[Last - 1].Device != Device || Actions[Last - 1].Action != TSceneActionType::saFreehand))
    --Last;
  if (Last == 0)
    return false;
  const std::uint64_t Group = fEntries[Last - 1].Group;
  // From the end, so each removal leaves the indices before it as they were; a run of the
  // group's entries goes in one removal.
  for (std::size_t End = Last; End > 0;) {
    const auto InGroup = [&](std::size_t Index) {
      return Index == Last - 1 || (Group != 0 && fEntries[Index].Group == Group && fEntries[Index].Device == Device);
    };
    // Kept before the group began: neither it nor anything before it is the group's.
    if (End - 1 != Last - 1 && (Group == 0 || fEntries[End - 1].Number < Group))
      break;
    if (!InGroup(End - 1)) {
      --End;
      continue;
    }
    // For A's colour, B's stroke, A's width and A's stroke, undoing A's removes (2, 2), then (0,
    // 1); B's stroke stays.
    std::size_t Begin = End - 1;
    while (Begin > 0 && InGroup(Begin - 1))
      --Begin;
    Scene.RemoveKept(static_cast<std::uint32_t>(Begin), static_cast<std::uint32_t>(End - Begin));
    fEntries.erase(fEntries.begin() + static_cast<std::ptrdiff_t>(Begin), fEntries.begin() + static_cast<std::ptrdiff_t>(End));
    if (Removed)
      Removed(static_cast<std::uint32_t>(Begin), static_cast<std::uint32_t>(End - Begin));
    End = Begin;
  }
  return true;
}

std::vector<std::string> TStrokeLedger::Senders(const TScene &Scene) {
  Sync(Scene);
  std::vector<std::string> Devices;
  for (const auto &Entry : fEntries)
    Devices.push_back(fDevices[Entry.Device]);
  return Devices;
}

std::vector<bool> TStrokeLedger::SentBy(const TScene &Scene, const std::string &Device) {
  Sync(Scene);
  std::vector<bool> Mine(fEntries.size());
  const auto Found = fNumbers.find(Device);
  // A device without a number sent nothing that is kept: all false, and asking does not number it.
  if (Found == fNumbers.end())
    return Mine;
  for (std::size_t I = 0; I < fEntries.size(); ++I)
    Mine[I] = fEntries[I].Device == Found->second;
  return Mine;
}
