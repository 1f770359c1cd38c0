// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFeed.h"

#include "board/BoardView.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace {

QByteArray Bytes(const std::vector<std::uint8_t> &Message) {
  return {reinterpret_cast<const char *>(Message.data()), static_cast<qsizetype>(Message.size())};
}

// The wake-up for SendLater: posted below the priority of a window's update request, so the
// desktop paints a change before it writes it to the others.
QEvent::Type SendLaterEvent() {
  static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return Type;
}

} // namespace

TBoardFeed::TBoardFeed(TBoard &Board, QObject *Parent) : QObject(Parent), fBoard(Board) {
  connect(&fBoard, &TBoard::KeptBy, this, [this](const std::string &Device) { fKeptBy = Device; });
  connect(&fBoard, &TBoard::Appended, this, [this] {
    const std::string Sender = std::exchange(fKeptBy, {});
    const auto Actions = fBoard.Scene().Actions();
    if (Actions.empty() || fFollowers.empty())
      return; // nobody to tell: nothing is encoded
    const TSceneAction &Last = Actions.back();
    // Two messages at most, whoever follows: the sender's says it is its own, and goes before
    // its answer, which it expects after it; the others' wait for the loop.
    if (const auto Found = fFollowers.find(Sender); Found != fFollowers.end()) {
      CatchUp(Found->first, Found->second);
      Deliver(Found->second, Bytes(EncodeKeptView(Last, true)));
    }
    TellLater(Bytes(EncodeKeptView(Last, false)), Sender);
  });
  connect(&fBoard, &TBoard::Dropped, this,
          [this](std::uint32_t First, std::uint32_t Count) {
            TellAll(Bytes(EncodeDroppedView(First, Count)));
          });
  connect(&fBoard, &TBoard::BackgroundChanged, this,
          [this] { TellAll(Bytes(EncodeBackgroundView(fBoard.Scene().ClearColor()))); });
  connect(&fBoard, &TBoard::Reset, this, [this] {
    for (auto &[Device, Follower] : fFollowers)
      TellWhole(Device, Follower);
  });
  connect(&fBoard, &TBoard::InkProgressed, this, [this](const std::string &Device, const TInkProgress &Progress) {
    if (fFollowers.empty())
      return;
    TellLater(Bytes(EncodeInkView(InkNumber(Device), Progress)), Device);
  });
  connect(&fBoard, &TBoard::InkEnded, this, [this](const std::string &Device) {
    const auto Known = fInkNumbers.find(Device);
    if (Known == fInkNumbers.end())
      return;
    TellLater(Bytes(EncodeInkEndView(Known->second)), Device);
    fInkNumbers.erase(Known);
  });
}

TBoardFeed::~TBoardFeed() {
  // The packer stops before the queue it hands over through goes; a hand-over still queued
  // then never runs.
  fPacker.request_stop();
  fWake.notify_all();
  if (fPacker.joinable())
    fPacker.join();
}

void TBoardFeed::Follow(const std::string &Device, TSend Send) {
  TFollower &Follower = fFollowers[Device];
  Follower.Send = std::move(Send);
  TellWhole(Device, Follower);
}

void TBoardFeed::Unfollow(const std::string &Device) { fFollowers.erase(Device); }

bool TBoardFeed::Packing() const {
  return std::any_of(fFollowers.begin(), fFollowers.end(), [](const auto &Entry) { return Entry.second.Packing != 0; });
}

// What was held for the board before is worthless: the new whole board holds it. The packer
// reads the scene's own entries, so only their pointers are copied here.
void TBoardFeed::TellWhole(const std::string &Device, TFollower &Follower) {
  Follower.Held.clear();
  Follower.LaterFrom = fLater.size(); // the whole board holds what waits
  Follower.Packing = fNextPackNumber++;
  const auto Kept = fBoard.Scene().Kept();
  TPackJob Job{Device, Follower.Packing, fBoard.Scene().ClearColor(), {Kept.begin(), Kept.end()}, fBoard.SentBy(Device), {}};
  {
    const std::lock_guard Lock(fMutex);
    fToPack.push_back(std::move(Job));
  }
  if (!fPacker.joinable())
    fPacker = std::jthread([this](std::stop_token Stop) { Pack(Stop); });
  fWake.notify_one();
}

void TBoardFeed::Pack(std::stop_token Stop) {
  std::unique_lock Lock(fMutex);
  while (fWake.wait(Lock, Stop, [this] { return !fToPack.empty(); })) {
    TPackJob Job = std::move(fToPack.front());
    fToPack.pop_front();
    Lock.unlock();
    Job.Packed = Bytes(EncodeBoardView(Job.Background, Job.Actions, Job.Mine));
    Job.Actions = {};
    Lock.lock();
    fPacked.push_back(std::move(Job));
    fToWindow.Push([this] { Packed(); });
  }
}

// On the window's thread: each whole board goes to its device, if it still waits for that
// one (it may have left, or been told again since), then what was held for it.
void TBoardFeed::Packed() {
  std::vector<TPackJob> Done;
  {
    const std::lock_guard Lock(fMutex);
    Done.swap(fPacked);
  }
  for (TPackJob &Job : Done) {
    const auto Found = fFollowers.find(Job.Device);
    if (Found == fFollowers.end() || Found->second.Packing != Job.Number)
      continue;
    TFollower &Told = Found->second;
    Told.Packing = 0;
    Told.Send(Job.Packed);
    for (const QByteArray &Message : std::exchange(Told.Held, {}))
      Told.Send(Message);
  }
}

void TBoardFeed::Deliver(TFollower &Follower, const QByteArray &Message) {
  if (Follower.Packing)
    Follower.Held.push_back(Message);
  else
    Follower.Send(Message);
}

// What waits for the loop goes to a device before anything told to it now: each device hears
// the board's changes in the order the board made them.
void TBoardFeed::CatchUp(const std::string &Device, TFollower &Follower) {
  for (; Follower.LaterFrom < fLater.size(); ++Follower.LaterFrom)
    if (fLater[Follower.LaterFrom].Skip != Device)
      Deliver(Follower, fLater[Follower.LaterFrom].Message);
}

void TBoardFeed::TellLater(QByteArray Message, const std::string &Skip) {
  if (fFollowers.empty())
    return;
  if (fLater.empty())
    QCoreApplication::postEvent(this, new QEvent(SendLaterEvent()), Qt::LowEventPriority - 1);
  fLater.push_back({std::move(Message), Skip});
}

bool TBoardFeed::event(QEvent *Event) {
  if (Event->type() != SendLaterEvent())
    return QObject::event(Event);
  SendLater();
  return true;
}

void TBoardFeed::SendLater() {
  for (auto &[Device, Follower] : fFollowers) {
    CatchUp(Device, Follower);
    Follower.LaterFrom = 0;
  }
  fLater.clear();
}

std::uint32_t TBoardFeed::InkNumber(const std::string &Device) {
  const auto [Known, Added] = fInkNumbers.try_emplace(Device, fNextInkNumber);
  if (Added)
    ++fNextInkNumber;
  return Known->second;
}

void TBoardFeed::TellAll(const QByteArray &Message) {
  for (auto &[Device, Follower] : fFollowers) {
    CatchUp(Device, Follower);
    Deliver(Follower, Message);
  }
}
