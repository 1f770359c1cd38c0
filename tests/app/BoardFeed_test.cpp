// SPDX-License-Identifier: GPL-3.0-or-later
// The board feed's order: a stroke's sender hears of it at once, before its answer; the
// others once the window's thread is back in its loop, and never out of the board's order.
#include "BoardFeed.h"
#include "EventWait.h"

#include "board/BoardView.h"
#include "ink/InkProgress.h"
#include "rtl/Stream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using enum TSceneActionType;

std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

class TBoardFeedOrder : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string &Device : {Drawer, Watcher})
      Feed.Follow(Device, [this, Device](const QByteArray &Message) { Heard[Device].push_back(Message.at(0)); });
    ASSERT_TRUE(WaitUntil([&] { return !Feed.Packing(); }));
    QCoreApplication::processEvents();
    Heard.clear();
  }

  TResourceStatus Submit(TRequestKind Kind, const std::vector<std::uint8_t> &Bytes) {
    return Board.Submit({Kind, Drawer, Bytes});
  }

  static constexpr char cKept = static_cast<char>(TViewKind::vkKept);
  static constexpr char cDropped = static_cast<char>(TViewKind::vkDropped);
  static constexpr char cInk = static_cast<char>(TViewKind::vkInk);
  static constexpr char cInkEnd = static_cast<char>(TViewKind::vkInkEnd);

  TBoard Board;
  TBoardFeed Feed{Board};
  const std::string Drawer = TBoard::WebDevice("drawer");
  const std::string Watcher = TBoard::WebDevice("watcher");
  std::map<std::string, std::vector<char>> Heard; // each device's messages, by kind
};

TEST_F(TBoardFeedOrder, TheSenderHearsOfItsStrokeAtOnceAndTheOthersOnceTheLoopTurns) {
  const TSceneAction Stroke{saFreehand, 0, {{0.1F, 0.1F}, {0.2F, 0.2F}}, 2};
  ASSERT_EQ(Submit(TRequestKind::rkAction, Encode(Stroke)), TResourceStatus::rsApplied);
  EXPECT_EQ(Heard[Drawer], std::vector<char>{cKept});
  EXPECT_TRUE(Heard[Watcher].empty()); // its write waits: the drawer's answer goes first
  QCoreApplication::processEvents();
  EXPECT_EQ(Heard[Watcher], std::vector<char>{cKept});
  EXPECT_EQ(Heard[Drawer], std::vector<char>{cKept}); // told once
}

TEST_F(TBoardFeedOrder, WhatWaitsForTheLoopGoesBeforeWhatIsToldAtOnce) {
  TInkProgress Ink{1, 0, 0xFF000000, 1, false, {{0.1F, 0.1F}, {0.2F, 0.2F}}};
  ASSERT_EQ(Submit(TRequestKind::rkProgress, EncodeInkProgress(Ink)), TResourceStatus::rsApplied);
  const TSceneAction Stroke{saFreehand, 0, {{0.1F, 0.1F}, {0.2F, 0.2F}}, 2};
  ASSERT_EQ(Submit(TRequestKind::rkAction, Encode(Stroke)), TResourceStatus::rsApplied);
  // Its undo before the loop turned: the watcher is told the ink, its end and the stroke
  // before the stroke goes.
  ASSERT_EQ(Submit(TRequestKind::rkUndoStroke, {}), TResourceStatus::rsApplied);
  EXPECT_EQ(Heard[Watcher], (std::vector<char>{cInk, cInkEnd, cKept, cDropped}));
  QCoreApplication::processEvents();
  EXPECT_EQ(Heard[Watcher], (std::vector<char>{cInk, cInkEnd, cKept, cDropped}));
  EXPECT_EQ(Heard[Drawer], (std::vector<char>{cKept, cDropped})); // never its own ink
}

} // namespace
