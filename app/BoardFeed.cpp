// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFeed.h"

#include "board/BoardView.h"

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
    for (auto &[Device, Send] : fFollowers)
      Send(Whole(Device));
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

TBoardFeed::~TBoardFeed() = default;

void TBoardFeed::Follow(const std::string &Device, TSend Send) {
  Send(Whole(Device));
  fFollowers[Device] = std::move(Send);
}

void TBoardFeed::Unfollow(const std::string &Device) { fFollowers.erase(Device); }

QByteArray TBoardFeed::Whole(const std::string &Device) {
  return Bytes(EncodeBoardView(fBoard.Scene().ClearColor(), fBoard.Scene().Actions(), fBoard.SentBy(Device)));
}

std::uint32_t TBoardFeed::InkNumber(const std::string &Device) {
  const auto [Known, Added] = fInkNumbers.try_emplace(Device, fNextInkNumber);
  if (Added)
    ++fNextInkNumber;
  return Known->second;
}

void TBoardFeed::Tell(const std::function<QByteArray(const std::string &Follower)> &Message, const std::string &Skip) {
  for (auto &[Device, Send] : fFollowers)
    if (Device != Skip)
      Send(Message(Device));
}

void TBoardFeed::TellAll(const QByteArray &Message, const std::string &Skip) {
  Tell([&](const std::string &) { return Message; }, Skip);
}
