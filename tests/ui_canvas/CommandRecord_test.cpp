// SPDX-License-Identifier: GPL-3.0-or-later
// The command list that grows in place, and the command record lent to a reader on another
// thread: what the reader reads never changes under it, and commands that only come after
// it are written in place, without a copy.
#include "ui/canvas/CommandRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

TCanvasCommand LineAt(std::size_t Index, float Shift = 0) {
  const auto X = static_cast<float>(Index);
  return TCanvasCommand::Line({X + Shift, 1}, {X + Shift, 2}, 1);
}

// A replay of Count lines from From on, as the canvas records it: what repeats the record is
// passed over, and the record is cut where the replay first differs and where it ends.
void Record(TCommandRecord &Record, std::size_t Count, float Shift = 0, std::size_t From = 0) {
  Record.Rewind(From);
  for (std::size_t Index = From; Index < Count; ++Index) {
    const TCanvasCommand Line = LineAt(Index, Shift);
    if (!Record.Repeats(Line)) {
      Record.Truncate(Record.Position());
      Record.Append(Line);
    }
  }
  Record.Truncate(Record.Position());
}

TEST(CommandRecordTest, WhatALentListsReaderReadsNeverChanges) {
  constexpr std::size_t cLent = 1000;
  const struct {
    const char *Name;
    std::size_t Count; // the next replay's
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
    TCommandRecord Log(4 * cLent);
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

// Once the reader let go, the record writes in place again.
TEST(CommandRecordTest, AReclaimedListIsWrittenInPlace) {
  TCommandRecord Log;
  Record(Log, 100);
  const TCanvasCommand *Data = Log.Lend()->data();
  Log.Reclaim();
  Record(Log, 100, 0.5F, 10);
  EXPECT_EQ(Log.Commands().data(), Data);
  EXPECT_EQ(Log.Commands()[10], LineAt(10, 0.5F));
}

// A replay that leaves out a run of the last one's commands, as the canvas records it: the
// record passes over the run and moves what follows it down in place, under a reader too,
// and cuts where the replay differs again or ends early.
TEST(CommandRecordTest, ARunLeftOutOfTheMiddleIsPassedOverAndWhatFollowsKept) {
  constexpr std::size_t cLast = 100;
  const struct {
    const char *Name;
    std::size_t First; // of the run left out
    std::size_t Count;
    std::size_t End;   // of the replay, in the last one's commands
    std::size_t Differs; // where the replay's lines change, in the last one's commands
    bool Lent;
    std::size_t Kept;  // commands the record holds after the run without a cut
  } Cases[] = {
      {"a run from the middle", 40, 10, cLast, cLast, false, cLast - 10},
      {"the first commands", 0, 25, cLast, cLast, false, cLast - 25},
      {"the same under a reader", 40, 10, cLast, cLast, true, cLast - 10},
      {"a replay that differs again after the run", 40, 10, cLast, 70, false, 60},
      {"a replay that ends before the last one did", 40, 10, 80, cLast, false, 70},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCommandRecord Log;
    Record(Log, cLast);
    const auto Lent = Case.Lent ? Log.Lend() : nullptr;
    Log.Rewind(0);
    std::vector<TCanvasCommand> Replay;
    for (std::size_t Index = 0; Index < Case.End; ++Index)
      if (Index < Case.First || Index >= Case.First + Case.Count)
        Replay.push_back(LineAt(Index, Index >= Case.Differs ? 0.5F : 0));
    std::size_t Skipped = 0;
    std::size_t Repeated = 0;
    for (const TCanvasCommand &Line : Replay) {
      if (Log.Repeats(Line)) {
        ++Repeated;
        continue;
      }
      if (!Log.Skipping()) {
        Skipped += Log.Skip(Line).size();
        if (Log.Repeats(Line)) {
          ++Repeated;
          continue;
        }
      }
      Log.Truncate(Log.Position());
      Log.Append(Line);
    }
    Log.Truncate(Log.Position());
    EXPECT_EQ(Skipped, Case.Count);
    EXPECT_EQ(Repeated, Case.Kept);
    ASSERT_EQ(Log.Size(), Replay.size());
    EXPECT_TRUE(std::equal(Replay.begin(), Replay.end(), Log.Commands().begin()));
    if (Lent) {
      for (std::size_t Index = 0; Index < cLast; ++Index)
        ASSERT_EQ((*Lent)[Index], LineAt(Index)) << "the reader's commands changed at " << Index;
    }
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
