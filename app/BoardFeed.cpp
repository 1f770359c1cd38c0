// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFeed.h"

#include "board/BoardView.h"

#include <algorithm>
#include <utility>

namespace {

QByteArray Bytes(const std::vector<std::uint8_t> &Message) {
  return {reinterpret_cast<const char *>(Message.data()), static_cast<qsizetype>(Message.size())};
}

} // namespace

TBoardFeed::TBoardFeed(TBoard &Board, QObject *Parent) : QObject(Parent), fBoard(Board) {
  connect(&fBoard, &TBoard::KeptBy, this, [this](const std::string &Device) { fKeptBy = Device; });
  connect(&fBoard, &TBoard::Appended, this, [this] {
    const auto Actions = fBoard.Scene().Actions();
    if (Actions.empty())
      return;
    const TSceneAction &Last = Actions.back();
    // Two messages at most, whoever follows: the sender's says it is its own.
    const QByteArray Theirs = Bytes(EncodeKeptView(Last, false));
    QByteArray Own;
    Tell([&](const std::string &Follower) {
      if (Follower != fKeptBy)
        return Theirs;
      if (Own.isEmpty())
        Own = Bytes(EncodeKeptView(Last, true));
      return Own;
    });
    fKeptBy.clear();
  });
  connect(&fBoard, &TBoard::Dropped, this,
          [this](std::uint32_t First, std::uint32_t Count) { TellAll(Bytes(EncodeDroppedView(First, Count))); });
  connect(&fBoard, &TBoard::BackgroundChanged, this,
          [this] { TellAll(Bytes(EncodeBackgroundView(fBoard.Scene().ClearColor()))); });
  connect(&fBoard, &TBoard::Reset, this, [this] {
    for (auto &[Device, Follower] : fFollowers)
      TellWhole(Device, Follower);
  });
  connect(&fBoard, &TBoard::InkProgressed, this, [this](const std::string &Device, const TInkProgress &Progress) {
    if (fFollowers.empty())
      return;
    TellAll(Bytes(EncodeInkView(InkNumber(Device), Progress)), Device);
  });
  connect(&fBoard, &TBoard::InkEnded, this, [this](const std::string &Device) {
    const auto Known = fInkNumbers.find(Device);
    if (Known == fInkNumbers.end())
      return;
    TellAll(Bytes(EncodeInkEndView(Known->second)), Device);
    fInkNumbers.erase(Known);
  });
}

TBoardFeed::~TBoardFeed() {
  // No queued call of the packer's may outlive the feed: it stops before the QObject goes,
  // and Qt drops the calls still queued for it.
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

// What was held for the board before is worthless: the new whole board holds it. Copying
// the strokes costs a fraction of packing them.
void TBoardFeed::TellWhole(const std::string &Device, TFollower &Follower) {
  Follower.Held.clear();
  Follower.Packing = fNextPackNumber++;
  const auto Actions = fBoard.Scene().Actions();
  TPackJob Job{Device, Follower.Packing, fBoard.Scene().ClearColor(), {Actions.begin(), Actions.end()},
               fBoard.SentBy(Device), {}};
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
    QMetaObject::invokeMethod(this, &TBoardFeed::Packed, Qt::QueuedConnection);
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

std::uint32_t TBoardFeed::InkNumber(const std::string &Device) {
  const auto [Known, Added] = fInkNumbers.try_emplace(Device, fNextInkNumber);
  if (Added)
    ++fNextInkNumber;
  return Known->second;
}

void TBoardFeed::Tell(const std::function<QByteArray(const std::string &Follower)> &Message, const std::string &Skip) {
  for (auto &[Device, Follower] : fFollowers)
    if (Device != Skip)
      Deliver(Follower, Message(Device));
}

void TBoardFeed::TellAll(const QByteArray &Message, const std::string &Skip) {
  Tell([&](const std::string &) { return Message; }, Skip);
}
