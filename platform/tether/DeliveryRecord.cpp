// SPDX-License-Identifier: GPL-3.0-or-later
// The record of started handlers and their answers, under its own lock.
#include "tether/DeliveryRecord.h"

#include <algorithm>

std::optional<TResourceStatus> TDeliveryRecord::Start(const TProfilePair &Pair, std::uint32_t Sequence,
                                                      const TGone &Gone) {
  const std::lock_guard Lock(fMutex);
  if (*Gone)
    return TResourceStatus::rsNotConnected;
  auto [Entry, Added] = fPairs.try_emplace(Pair);
  if (Added) {
    Entry->second.Answers.fill(cNoAnswer);
    fOrder.push_back(Pair);
    if (fOrder.size() > cMaxPairs) {
      fPairs.erase(fOrder.front());
      fOrder.pop_front();
    }
  }
  TPairRecord &Record = Entry->second;
  if (Record.LastStarted != 0 && Sequence <= Record.LastStarted) {
    // Handled before, in this session or an earlier one: the sender hears the same again.
    const std::uint8_t Kept = Record.Answers[Sequence % cRememberedAnswers];
    if (Record.LastStarted - Sequence < cRememberedAnswers && Kept != cNoAnswer)
      return static_cast<TResourceStatus>(Kept);
    return TResourceStatus::rsNotAllowed;
  }
  // The sequences skipped on the way here were never handled: none of their slots may keep
  // an answer from a lap before.
  const std::uint32_t Fresh = std::min(Sequence - Record.LastStarted, cRememberedAnswers);
  for (std::uint32_t Back = 0; Back < Fresh; ++Back)
    Record.Answers[(Sequence - Back) % cRememberedAnswers] = cNoAnswer;
  Record.LastStarted = Sequence;
  return std::nullopt;
}

void TDeliveryRecord::Answered(const TProfilePair &Pair, std::uint32_t Sequence, TResourceStatus Status) {
  const std::lock_guard Lock(fMutex);
  const auto Found = fPairs.find(Pair);
  if (Found != fPairs.end() && Found->second.LastStarted - Sequence < cRememberedAnswers)
    Found->second.Answers[Sequence % cRememberedAnswers] = static_cast<std::uint8_t>(Status);
}

std::uint32_t TDeliveryRecord::Last(const TProfilePair &Pair) {
  const std::lock_guard Lock(fMutex);
  const auto Found = fPairs.find(Pair);
  return Found == fPairs.end() ? 0 : Found->second.LastStarted;
}

void TDeliveryRecord::End(const TGone &Gone) {
  const std::lock_guard Lock(fMutex);
  *Gone = true;
}
