// SPDX-License-Identifier: GPL-3.0-or-later
// TBoardFeed: keeps every device that follows the board showing what the desktop shows. A
// device that starts to follow is told the whole board, then each edit as the board makes
// it, and the other devices' strokes in progress; whatever the transport, through a send
// function of its own. The whole board is packed on a thread of the feed's own, from a
// copy: a join never holds the window up for the time a large board takes to pack. A stroke
// kept and ink in progress reach the other devices once the window's thread is back in its
// loop, after the sender's answer and the desktop's paint: however many watch, the one
// drawing waits for none of them.
#pragma once

#include "board/Board.h"
#include "tether/JobQueue.h"

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TBoardFeed final : public QObject {
  Q_OBJECT

public:
  /// Queues one view message to a device; never waits.
  using TSend = std::function<void(const QByteArray &Message)>;

  /// Board must outlive the feed.
  explicit TBoardFeed(TBoard &Board, QObject *Parent = nullptr);
  ~TBoardFeed() override;

  /// Device (as the board names it) follows from now on: it is told the whole board, with
  /// which kept actions it sent, once packed, and every edit after it, in order. Following
  /// again (a reloaded page) tells it again.
  void Follow(const std::string &Device, TSend Send);
  void Unfollow(const std::string &Device);

  /// Whether any device still waits for its whole board to be packed, for tests.
  [[nodiscard]] bool Packing() const;

protected:
  bool event(QEvent *Event) override;

private:
  // A device that follows, and what waits until its whole board went.
  struct TFollower {
    TSend Send;
    std::uint64_t Packing = 0; // the whole board it waits for; 0: none
    std::vector<QByteArray> Held;
    std::size_t LaterFrom = 0; // the first of fLater not yet told to it
  };
  // A message for every follower but Skip, told once the window's thread is back in its loop.
  struct TLater {
    QByteArray Message;
    std::string Skip;
  };
  // A whole board to pack, or packed, for one device; the packer's own copy.
  struct TPackJob {
    std::string Device;
    std::uint64_t Number = 0;
    TAlphaColor Background = 0;
    std::vector<TKeptAction> Actions; // shared with the scene, which never changes them
    std::vector<bool> Mine;
    QByteArray Packed;
  };

  void TellWhole(const std::string &Device, TFollower &Follower);
  void Pack(std::stop_token Stop);
  void Packed();
  void Deliver(TFollower &Follower, const QByteArray &Message);
  void CatchUp(const std::string &Device, TFollower &Follower);
  void TellLater(QByteArray Message, const std::string &Skip);
  void SendLater();
  void TellAll(const QByteArray &Message);
  [[nodiscard]] std::uint32_t InkNumber(const std::string &Device);

  TBoard &fBoard;
  std::map<std::string, TFollower> fFollowers;
  std::string fKeptBy; // the sender of the action Appended tells of
  std::map<std::string, std::uint32_t> fInkNumbers; // devices others see drawing, by number
  std::uint32_t fNextInkNumber = 1;
  std::uint64_t fNextPackNumber = 1;
  std::vector<TLater> fLater; // one queue for all: the sender's path costs the same for 1 or 16
  // The packer: jobs in, packed boards out, under fMutex; the window's thread hears of each
  // packed board through fToWindow, whose hand-over the thread sanitizer sees. Joined before
  // the rest of the feed goes.
  std::mutex fMutex;
  std::condition_variable_any fWake;
  std::deque<TPackJob> fToPack;
  std::vector<TPackJob> fPacked;
  TJobQueue fToWindow;
  std::jthread fPacker;
};
