// SPDX-License-Identifier: GPL-3.0-or-later
// The record of handled resources on its own: what a session that ended, a resend and a
// pair forgotten for room are answered, none of which the loopback tests can reach cheaply.
#include "tether/DeliveryRecord.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TProfilePair PairNumber(std::uint32_t N) {
  TProfilePair Pair{};
  for (std::size_t i = 0; i < 4; ++i)
    Pair.first[i] = static_cast<std::uint8_t>(N >> (8 * i));
  Pair.second[0] = 1;
  return Pair;
}

TDeliveryRecord::TGone Live() { return std::make_shared<bool>(false); }

} // namespace

TEST(TetherDeliveryRecord, ASessionThatEndedHasNothingStartedAndLeavesTheRecordAsItWas) {
  TDeliveryRecord Record;
  const auto Pair = PairNumber(1);
  const auto Gone = Live();
  ASSERT_FALSE(Record.Start(Pair, 1, Gone));
  Record.End(Gone);
  EXPECT_EQ(Record.Start(Pair, 2, Gone), TResourceStatus::rsNotConnected);
  EXPECT_EQ(Record.Last(Pair), 1u);
  // The next session goes on from there, the one not started included.
  EXPECT_FALSE(Record.Start(Pair, 2, Live()));
  EXPECT_EQ(Record.Last(Pair), 2u);
}

TEST(TetherDeliveryRecord, AStartedResourceNotAnsweredYetIsRefusedWhenSentAgain) {
  TDeliveryRecord Record;
  const auto Pair = PairNumber(1);
  ASSERT_FALSE(Record.Start(Pair, 5, Live()));
  EXPECT_EQ(Record.Start(Pair, 5, Live()), TResourceStatus::rsNotAllowed);
  Record.Answered(Pair, 5, TResourceStatus::rsFull);
  EXPECT_EQ(Record.Start(Pair, 5, Live()), TResourceStatus::rsFull);
}

TEST(TetherDeliveryRecord, PastItsBoundTheOldestPairIsForgottenAndStartsAfresh) {
  TDeliveryRecord Record;
  for (std::uint32_t N = 0; N <= TDeliveryRecord::cMaxPairs; ++N)
    ASSERT_FALSE(Record.Start(PairNumber(N), 3, Live()));
  EXPECT_EQ(Record.Last(PairNumber(0)), 0u);
  EXPECT_EQ(Record.Last(PairNumber(1)), 3u);
  EXPECT_EQ(Record.Last(PairNumber(TDeliveryRecord::cMaxPairs)), 3u);
  EXPECT_FALSE(Record.Start(PairNumber(0), 3, Live())) << "a forgotten pair handles again what it had";
}
