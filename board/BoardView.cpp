// SPDX-License-Identifier: GPL-3.0-or-later
// View messages, little-endian. A stroke's points are packed as second differences on a
// fine grid: a drawn line turns slowly, so most coordinates take one byte where a float
// takes four, and a board of a million points fits in a couple of megabytes.
#include "board/BoardView.h"

#include "rtl/Errors.h"
#include "rtl/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One byte heads each action of a board message: these low bits hold the kind, and EncodeBoard ors
// cViewMine into the same byte, so DecodeBoard masks before it compares kinds.
constexpr std::uint8_t cKindMask = 0x7F;
constexpr std::uint8_t cFreehand = static_cast<std::uint8_t>(TSceneActionType::saFreehand);
constexpr std::uint8_t cHasWidths = 1;

// A kind byte of the view: 7 stands for every kind that draws nothing, whatever its number.
std::uint8_t ViewKind(TSceneActionType Kind) { return std::min<std::uint8_t>(static_cast<std::uint8_t>(Kind), 7); }

// Encoder and decoder both ask this whether four bytes of Data follow the kind byte, so a change
// here changes the format on both sides at once. Data of other kinds is not sent.
bool HasData(std::uint8_t Kind) {
  return Kind == static_cast<std::uint8_t>(TSceneActionType::saFillColor) ||
         Kind == static_cast<std::uint8_t>(TSceneActionType::saStrokeColor) ||
         Kind == static_cast<std::uint8_t>(TSceneActionType::saPenWidth);
}

// Builds one message front to back. The constructor puts the message kind first, where DecodeView
// looks for it; Take moves the buffer out, so it comes last.
class TWriter {
public:
  explicit TWriter(TViewKind Kind) { Byte(static_cast<std::uint8_t>(Kind)); }
  void Byte(std::uint8_t Value) { fBytes.push_back(Value); }
  void U32(std::uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
      Byte(static_cast<std::uint8_t>(Value >> Shift));
  }
  // Seven bits a byte, lowest group first, the top bit set while more follow: 300 goes out as 0xAC
  // 0x02, and anything below 128 takes one byte.
  void Varint(std::uint64_t Value) {
    while (Value >= 0x80) {
      Byte(static_cast<std::uint8_t>(Value | 0x80));
      Value >>= 7;
    }
    Byte(static_cast<std::uint8_t>(Value));
  }
  // Zigzag: the sign moves to the lowest bit, so small steps either way stay short. 0, -1, 1, -2
  // become 0, 1, 2, 3; -64 still fits one byte, 64 takes two. The left shift is done unsigned, so
  // no value overflows.
  void Signed(std::int64_t Value) { Varint((static_cast<std::uint64_t>(Value) << 1) ^ static_cast<std::uint64_t>(Value >> 63)); }
  void Append(std::span<const std::uint8_t> Bytes) { fBytes.insert(fBytes.end(), Bytes.begin(), Bytes.end()); }
  std::vector<std::uint8_t> Take() { return std::move(fBytes); }

private:
  std::vector<std::uint8_t> fBytes;
};

// Reads what a writer wrote; any read past the end makes it fail, and stays failed.
class TReader {
public:
  // Only a view of the bytes is held: they must outlive the reader.
  explicit TReader(std::span<const std::uint8_t> Bytes) : fBytes(Bytes) {}
  [[nodiscard]] bool Ok() const { return fOk; }
  [[nodiscard]] bool AtEnd() const { return fOk && fAt == fBytes.size(); }
  [[nodiscard]] std::size_t Left() const { return fBytes.size() - fAt; }
  // A failed read gives 0, which also ends a Varint at once, so callers may read several values
  // and ask Ok once before they rely on them.
  std::uint8_t Byte() {
    if (fAt >= fBytes.size()) {
      fOk = false;
      return 0;
    }
    return fBytes[fAt++];
  }
  std::uint32_t U32() {
    std::uint32_t Value = 0;
    for (int Shift = 0; Shift < 32; Shift += 8)
      Value |= std::uint32_t{Byte()} << Shift;
    return Value;
  }
  std::uint64_t Varint() {
    std::uint64_t Value = 0;
    // Ten groups at most, shifts 0 to 63, which is what 64 bits need; a tenth byte that still
    // announces another falls through to the failure.
    for (int Shift = 0; Shift < 64; Shift += 7) {
      const std::uint8_t Next = Byte();
      Value |= std::uint64_t{Next & 0x7FU} << Shift;
      if ((Next & 0x80) == 0)
        return Value;
    }
    fOk = false; // longer than any value written
    return 0;
  }
  std::int64_t Signed() {
    const std::uint64_t Value = Varint();
    // Undoes the zigzag: 1 gives 0 ^ -1 = -1, and 2 gives 1 ^ 0 = 1.
    return static_cast<std::int64_t>(Value >> 1) ^ -static_cast<std::int64_t>(Value & 1);
  }
  // Takes everything left, possibly nothing, without failing. Whoever decodes the span has to
  // notice bytes too few or too many, as AtEnd can no longer tell.
  std::span<const std::uint8_t> Rest() {
    auto Rest = fBytes.subspan(fAt);
    fAt = fBytes.size();
    return Rest;
  }

private:
  std::span<const std::uint8_t> fBytes;
  // Never past fBytes.size(), or Left would wrap round to a huge count and the checks made against
  // it would pass.
  std::size_t fAt = 0;
  bool fOk = true;
};

std::int64_t OnGrid(float Coordinate) {
  // The clamp lets NaN through and lround has no defined result for it, so it is caught first.
  // Infinities end up at the edge of the reach.
  if (std::isnan(Coordinate))
    return 0;
  return std::lround(std::clamp(Coordinate, -cViewReach, cViewReach) * cViewGrid);
}

void PackStroke(TWriter &Out, const TSceneAction &Action) {
  // Widths go along only when there is one for each point; otherwise the flag stays 0 and they are
  // left out.
  const bool Widths = Action.Widths.size() == Action.PointCount;
  Out.Varint(Action.PointCount);
  Out.Byte(Widths ? cHasWidths : 0);
  // Each point is sent as its distance from where the last step, repeated, would have led. Grid X
  // of 10, 13, 16, 20 goes out as 10, -7, 0, 1. Rounding to the grid comes before the differences,
  // so its error does not add up along the stroke.
  std::int64_t X = 0, Y = 0, DX = 0, DY = 0;
  for (std::uint32_t I = 0; I < Action.PointCount; ++I) {
    const std::int64_t NX = OnGrid(Action.Points[I].X), NY = OnGrid(Action.Points[I].Y);
    Out.Signed(NX - X - DX);
    Out.Signed(NY - Y - DY);
    DX = NX - X;
    DY = NY - Y;
    X = NX;
    Y = NY;
  }
  // All widths follow all points, a byte each: 0.5 goes as 128 and comes back as about 0.502. NaN
  // counts as full width.
  if (Widths)
    for (const float Width : Action.Widths)
      Out.Byte(static_cast<std::uint8_t>(std::lround(std::isnan(Width) ? 255.0F : std::clamp(Width, 0.0F, 1.0F) * 255)));
}

bool UnpackStroke(TReader &In, TSceneAction &Action) {
  const std::uint64_t Count = In.Varint();
  const bool Widths = (In.Byte() & cHasWidths) != 0;
  // Every point takes at least two bytes and every width one: a count past that is a lie,
  // refused before anything is allocated for it.
  if (!In.Ok() || Count > In.Left() / (Widths ? 3 : 2))
    return false;
  Action.PointCount = static_cast<std::uint32_t>(Count);
  Action.Points.resize(Count);
  // Sums wrap (unsigned) rather than overflow: an honest writer's stay within 2^20, and a
  // hostile one's become some finite point, clamped.
  std::uint64_t X = 0, Y = 0, DX = 0, DY = 0;
  const auto Coordinate = [](std::uint64_t Sum) {
    // Read as signed again, a wrapped sum gives back the negative coordinate it stands for.
    return static_cast<float>(std::clamp<std::int64_t>(static_cast<std::int64_t>(Sum), -(1LL << 40), 1LL << 40)) /
           cViewGrid;
  };
  for (auto &Point : Action.Points) {
    // The reverse of PackStroke: 10, -7, 0, 1 makes the steps 10, 3, 3, 4 and so the positions 10,
    // 13, 16, 20. X is read before Y, as written.
    DX += static_cast<std::uint64_t>(In.Signed());
    DY += static_cast<std::uint64_t>(In.Signed());
    X += DX;
    Y += DY;
    Point = {Coordinate(X), Coordinate(Y)};
  }
  if (Widths) {
    Action.Widths.resize(Count);
    for (float &Width : Action.Widths)
      Width = static_cast<float>(In.Byte()) / 255.0F;
  }
  // Reads that ran out gave zeros above; this one check turns such a stroke down.
  return In.Ok();
}

std::optional<TSceneAction> SceneAction(std::span<const std::uint8_t> Bytes) {
  TPointerStream Stream(Bytes);
  TSceneAction Action;
  try {
    TScene::ActionFromStream(Action, Stream);
  } catch (const EReadError &) {
    return std::nullopt;
  } catch (const ERangeError &) {
    return std::nullopt;
  }
  // A message carries exactly one action, so bytes after it make the whole of it unreadable.
  if (Stream.Remaining() != 0)
    return std::nullopt;
  return Action;
}

std::optional<TViewMessage> DecodeBoard(TReader &In) {
  TBoardPicture Picture;
  Picture.Background = In.U32();
  const std::uint32_t Count = In.U32();
  if (!In.Ok() || Count > In.Left()) // at least a kind byte each
    return std::nullopt;
  Picture.Actions.reserve(Count);
  Picture.Mine.reserve(Count);
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::uint8_t Kind = In.Byte();
    TSceneAction Action;
    Action.Action = static_cast<TSceneActionType>(Kind & cKindMask);
    if (HasData(Kind & cKindMask))
      Action.Data = In.U32();
    if ((Kind & cKindMask) == cFreehand && !UnpackStroke(In, Action))
      return std::nullopt;
    if (!In.Ok())
      return std::nullopt;
    Picture.Actions.push_back(std::move(Action));
    Picture.Mine.push_back((Kind & cViewMine) != 0);
  }
  if (!In.AtEnd())
    return std::nullopt;
  return Picture;
}

} // namespace

namespace {

// Of each kept action, Action(I) the I-th of Count.
template <typename TAction>
std::vector<std::uint8_t> EncodeBoard(TAlphaColor Background, std::size_t Count, const TAction &Action,
                                      const std::vector<bool> &Mine) {
  TWriter Out(TViewKind::vkBoard);
  Out.U32(Background);
  Out.U32(static_cast<std::uint32_t>(Count));
  for (std::size_t I = 0; I < Count; ++I) {
    const TSceneAction &Kept = Action(I);
    const std::uint8_t Kind = ViewKind(Kept.Action);
    // An action that draws nothing still gets its byte, so positions match the sender's list and
    // later dropped ranges hit the right entries. Where Mine is shorter than the list, the rest
    // count as not the receiver's.
    Out.Byte(static_cast<std::uint8_t>(Kind | (I < Mine.size() && Mine[I] ? cViewMine : 0)));
    if (HasData(Kind))
      Out.U32(static_cast<std::uint32_t>(Kept.Data));
    if (Kind == cFreehand)
      PackStroke(Out, Kept);
  }
  return Out.Take();
}

} // namespace

std::vector<std::uint8_t> EncodeBoardView(TAlphaColor Background, std::span<const TSceneAction> Actions,
                                          const std::vector<bool> &Mine) {
  // The return type is spelled out to hand on a reference; without it the lambda would copy each
  // action, points included.
  return EncodeBoard(Background, Actions.size(), [&](std::size_t I) -> const TSceneAction & { return Actions[I]; }, Mine);
}

std::vector<std::uint8_t> EncodeBoardView(TAlphaColor Background, std::span<const TKeptAction> Actions,
                                          const std::vector<bool> &Mine) {
  return EncodeBoard(Background, Actions.size(), [&](std::size_t I) -> const TSceneAction & { return *Actions[I]; }, Mine);
}

// The action travels in the scene's own byte layout, not in the packed form a board message uses.
std::vector<std::uint8_t> EncodeKeptView(const TSceneAction &Action, bool Mine) {
  TWriter Out(TViewKind::vkKept);
  Out.Byte(Mine ? cViewMine : 0);
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  Out.Append(Stream.Bytes());
  return Out.Take();
}

// First and Count refer to the receiver's list as it stands before this removal.
std::vector<std::uint8_t> EncodeDroppedView(std::uint32_t First, std::uint32_t Count) {
  TWriter Out(TViewKind::vkDropped);
  Out.U32(First);
  Out.U32(Count);
  return Out.Take();
}

std::vector<std::uint8_t> EncodeBackgroundView(TAlphaColor Background) {
  TWriter Out(TViewKind::vkBackground);
  Out.U32(Background);
  return Out.Take();
}

std::vector<std::uint8_t> EncodeInkView(std::uint32_t Device, const TInkProgress &Progress) {
  TWriter Out(TViewKind::vkInk);
  Out.U32(Device);
  // No length is needed: the progress runs to the end of the message.
  Out.Append(EncodeInkProgress(Progress));
  return Out.Take();
}

std::vector<std::uint8_t> EncodeInkEndView(std::uint32_t Device) {
  TWriter Out(TViewKind::vkInkEnd);
  Out.U32(Device);
  return Out.Take();
}

std::optional<TViewMessage> DecodeView(std::span<const std::uint8_t> Bytes) {
  TReader In(Bytes);
  switch (static_cast<TViewKind>(In.Byte())) {
  case TViewKind::vkBoard:
    return In.Ok() ? DecodeBoard(In) : std::nullopt;
  case TViewKind::vkKept: {
    const bool Mine = (In.Byte() & cViewMine) != 0;
    if (!In.Ok())
      return std::nullopt;
    auto Action = SceneAction(In.Rest());
    // ApplyView appends whatever arrives here, so a kind the scene would not keep is refused
    // before it can shift later positions.
    if (!Action || !TScene::IsKeptKind(Action->Action))
      return std::nullopt;
    return TViewKept{std::move(*Action), Mine};
  }
  case TViewKind::vkDropped: {
    // Braces evaluate left to right, so First is read before Count. AtEnd then refuses a message
    // too short as well as one too long.
    TViewDropped Dropped{In.U32(), In.U32()};
    return In.AtEnd() ? std::optional<TViewMessage>(Dropped) : std::nullopt;
  }
  case TViewKind::vkBackground: {
    TViewBackground Background{In.U32()};
    return In.AtEnd() ? std::optional<TViewMessage>(Background) : std::nullopt;
  }
  case TViewKind::vkInk: {
    const std::uint32_t Device = In.U32();
    if (!In.Ok())
      return std::nullopt;
    auto Progress = DecodeInkProgress(In.Rest());
    if (!Progress)
      return std::nullopt;
    return TViewInk{Device, std::move(*Progress)};
  }
  case TViewKind::vkInkEnd: {
    TViewInkEnd End{In.U32()};
    return In.AtEnd() ? std::optional<TViewMessage>(End) : std::nullopt;
  }
  }
  // A kind byte that matches no case ends here.
  return std::nullopt;
}

// False means a dropped range did not fit the picture, which is then left as it was.
bool ApplyView(TBoardPicture &Picture, const TViewMessage &Message) {
  if (const auto *Whole = std::get_if<TBoardPicture>(&Message)) {
    Picture = *Whole;
    return true;
  }
  if (const auto *Kept = std::get_if<TViewKept>(&Message)) {
    Picture.Actions.push_back(Kept->Action);
    Picture.Mine.push_back(Kept->Mine);
    return true;
  }
  if (const auto *Dropped = std::get_if<TViewDropped>(&Message)) {
    const std::size_t Size = Picture.Actions.size();
    // First is tested before the subtraction, which could otherwise wrap, and no sum is formed
    // that might overflow. With 5 actions, First 3 and Count 2 passes, Count 3 does not; First 5
    // with Count 0 passes and erases nothing.
    if (Dropped->First > Size || Dropped->Count > Size - Dropped->First)
      return false;
    const auto First = static_cast<std::ptrdiff_t>(Dropped->First);
    const auto Last = First + static_cast<std::ptrdiff_t>(Dropped->Count);
    Picture.Actions.erase(Picture.Actions.begin() + First, Picture.Actions.begin() + Last);
    Picture.Mine.erase(Picture.Mine.begin() + First, Picture.Mine.begin() + Last);
    return true;
  }
  if (const auto *Background = std::get_if<TViewBackground>(&Message)) {
    Picture.Background = Background->Background;
    return true;
  }
  return true; // ink is shown over the board, never part of it
}
