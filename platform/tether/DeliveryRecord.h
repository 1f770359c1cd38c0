// SPDX-License-Identifier: GPL-3.0-or-later
// What handlers of received resources were started and what they answered, per profile
// pair, shared with the jobs that run them on other threads: each resource is handled once,
// in rising sequence, across sessions. Internal to the tethering layer.
#pragma once

#include "tether/TetherCore.h"
#include "tether/TetherTypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class TDeliveryRecord {
public:
  static constexpr std::size_t cMaxPairs = 4096;
  /// The latest answers kept per pair; an older resend is answered rsNotAllowed.
  static constexpr std::uint32_t cRememberedAnswers = 64;
  /// Set once the session a resource came over ended: its handler does not run any more.
  using TGone = std::shared_ptr<bool>;

  /// Marks Sequence as started for Pair, or returns the answer to give instead of handling
  /// it: rsNotConnected when its session is Gone; when the pair already started it or a later
  /// one, the answer it had (one at or below the last started is not handled again).
  [[nodiscard]] std::optional<TResourceStatus> Start(const TProfilePair &Pair, std::uint32_t Sequence, const TGone &Gone);
  /// Keeps the handler's answer to Sequence for a resend.
  void Answered(const TProfilePair &Pair, std::uint32_t Sequence, TResourceStatus Status);
  /// The sequence of the last resource of Pair whose handler started; 0: none.
  [[nodiscard]] std::uint32_t Last(const TProfilePair &Pair);
  /// Handlers not started yet of what came with Gone will not run.
  void End(const TGone &Gone);

private:
  struct TPairRecord {
    std::uint32_t LastStarted = 0; ///< sequence of the last resource whose handler started
    /// The answer to sequence S, for the latest cRememberedAnswers, at S % cRememberedAnswers;
    /// cNoAnswer for a sequence that was never handled (or not answered yet).
    std::array<std::uint8_t, cRememberedAnswers> Answers{};
  };
  static constexpr std::uint8_t cNoAnswer = 0xFF;

  std::mutex fMutex; ///< guards the fields below and every TGone handed out
  std::map<TProfilePair, TPairRecord> fPairs;
  std::deque<TProfilePair> fOrder; ///< oldest first, to bound fPairs
};
