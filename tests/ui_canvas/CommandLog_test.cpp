// SPDX-License-Identifier: GPL-3.0-or-later
// The command list that grows in place, and the command log lent to a reader on another
// thread: what the reader reads never changes under it, and commands that only come after
// it are written in place, without a copy.
#include "ui/canvas/CommandLog.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

TCanvasCommand LineAt(std::size_t Index, float Shift = 0) {
  const auto X = static_cast<float>(Index);
  return TCanvasCommand::Line({X + Shift, 1}, {X + Shift, 2}, 1);
}

// A paint of Count lines, the first From of them taken from the last paint as they stood.
void Record(TCommandLog &Log, std::size_t Count, float Shift = 0, std::size_t From = 0) {
  Log.Begin();
  if (From > 0)
    Log.ResumeAt(From);
  for (std::size_t Index = From; Index < Count; ++Index)
    Log.Add(LineAt(Index, Shift));
}

TEST(CommandLogTest, WhatALentListsReaderReadsNeverChanges) {
  constexpr std::size_t cLent = 1000;
  const struct {
    const char *Name;
    std::size_t Count; // the next paint's
    float Shift;       // of its lines from the first changed one on
    std::size_t From;  // its first changed line
    bool Copied;
  } Cases[] = {
      {"strokes appended within the room the list has", cLent + 10, 0, cLent, false},
      {"the same commands again", cLent, 0, 0, false},
      {"a changed command under the reader", cLent, 0.5F, cLent - 1, true},
      {"an undo and a new stroke under the reader", cLent - 20, 0.5F, cLent - 30, true},
      {"more than the room the list has", 0, 0, cLent, true}, // Count filled in below
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCommandLog Log(4 * cLent);
    Record(Log, cLent);
    const auto Lent = Log.Lend();
    const TCanvasCommand *Data = Lent->data();
    const std::vector<TCanvasCommand> Before(Lent->begin(), Lent->begin() + cLent);
    const std::size_t Room = Log.Room();
    const std::size_t Count = Case.Count != 0 ? Case.Count : Room + 10;

    Record(Log, Count, Case.Shift, Case.From);
    ASSERT_EQ(Log.Size(), Count);
    for (std::size_t Index = 0; Index < Count; ++Index)
      ASSERT_EQ(Log.Commands()[Index], LineAt(Index, Index >= Case.From ? Case.Shift : 0)) << Index;
    EXPECT_EQ(Lent->data(), Data) << "the reader's commands never move";
    EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Data)) << "nor change";
    EXPECT_EQ(Log.Commands().data() != Data, Case.Copied);
  }
}

// Once the reader let go, the log writes in place again.
TEST(CommandLogTest, AReclaimedListIsWrittenInPlace) {
  TCommandLog Log;
  Record(Log, 100);
  const TCanvasCommand *Data = Log.Lend()->data();
  Log.Reclaim();
  Record(Log, 100, 0.5F, 10);
  EXPECT_EQ(Log.Commands().data(), Data);
}

// A paint that records only a first part keeps the rest of the last paint's list: the next
// part compares with it, so a list recorded in parts is known unchanged where it is.
TEST(CommandLogTest, APartKeepsTheRestOfTheLastListToCompareWith) {
  const struct {
    const char *Name;
    float Shift; // of the second part's lines
    bool Diverged;
    std::size_t Common;
  } Cases[] = {{"the same list again", 0, false, 100}, {"a change in the second part", 0.5F, true, 40}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCommandLog Log;
    Record(Log, 100);
    Record(Log, 40); // the first part
    EXPECT_FALSE(Log.Diverged());
    Log.KeepRest();
    Log.Begin();
    Log.ResumeAt(40);
    for (std::size_t Index = 40; Index < 100; ++Index)
      Log.Add(LineAt(Index, Case.Shift));
    EXPECT_EQ(Log.Diverged(), Case.Diverged);
    EXPECT_EQ(Log.CommonPrefix(), Case.Common);
    ASSERT_EQ(Log.Size(), 100U);
    EXPECT_EQ(Log.Commands()[99], LineAt(99, Case.Shift));
  }
}

// The list grows in place within its reservation, moves only past it with every command
// kept, and gives the pages past it back when shortened.
TEST(CommandListTest, GrowsInPlaceMovesOnlyPastItsReservationAndGivesPagesBack) {
  TCommandList List(1000);
  const std::size_t Room = List.capacity();
  ASSERT_GE(Room, 1000U);
  const TCanvasCommand *Data = List.data();
  for (std::size_t Index = 0; Index < Room; ++Index)
    List.push_back(LineAt(Index));
  EXPECT_EQ(List.data(), Data) << "moved within its reservation";
  List.push_back(LineAt(Room));
  EXPECT_NE(List.data(), Data);
  ASSERT_EQ(List.size(), Room + 1);
  for (std::size_t Index = 0; Index <= Room; ++Index)
    ASSERT_EQ(List[Index], LineAt(Index)) << Index;
  EXPECT_GE(List.Bytes(), (Room + 1) * sizeof(TCanvasCommand));

  List.Shorten(10);
  List.Trim();
  EXPECT_LT(List.Bytes(), 2 * sizeof(TCanvasCommand) * Room / 4) << "the pages past the list were kept";
  List.push_back(LineAt(10));
  EXPECT_EQ(List[10], LineAt(10));
}

} // namespace
