// SPDX-License-Identifier: GPL-3.0-or-later
// The board's one entry point: decoding, limits, who drew what, the journal and
// the signals.
#include "board/Board.h"

#include "rtl/Errors.h"
#include "rtl/Stream.h"

#include <QCoreApplication>

#include <algorithm>
#include <string_view>

namespace {

constexpr std::uint8_t cFreehandKind = 1; // a kind's low byte decides it
// The two prefixes keep devices of the two transports apart where both end up as plain strings, as
// keys of fInk and as owners in the ledger. A LAN identifier that itself begins with "web:" still
// becomes "lan:web:...", so IsWebDevice does not mistake it.
constexpr std::string_view cLanPrefix = "lan:";
constexpr std::string_view cWebPrefix = "web:";

} // namespace

TBoard::TBoard(TBoardLimits Limits, QObject *Parent) : QObject(Parent), fLimits(Limits) {}

TBoard::~TBoard() = default;

std::string TBoard::LanDevice(const std::string &ManagerIdentifier) {
  return std::string(cLanPrefix) + ManagerIdentifier;
}

// Hex turns an identifier of arbitrary bytes into printable text, two digits a byte: the bytes 0A
// FF give "web:0aff".
std::string TBoard::WebDevice(const QByteArray &DeviceId) {
  return std::string(cWebPrefix) + DeviceId.toHex().toStdString();
}

bool TBoard::IsWebDevice(const std::string &Device) { return Device.starts_with(cWebPrefix); }

// Sorts by hint and by shape only; the bytes are decoded later, when Submit gets the request. A
// known hint with the wrong shape is rsMalformed, an unmatched one rsUnknownHint.
std::variant<TBoardRequest, TResourceStatus> TBoard::LanRequest(std::string_view Hint, bool IsStream,
                                                                std::string Device,
                                                                std::span<const std::uint8_t> Bytes) {
  // An action and a stroke in progress are streams; an undo is a string, and its text means
  // nothing.
  const auto Stream = [&](TRequestKind Kind) -> std::variant<TBoardRequest, TResourceStatus> {
    if (!IsStream)
      return TResourceStatus::rsMalformed;
    return TBoardRequest{Kind, std::move(Device), Bytes};
  };
  if (Hint == cSceneUpdateHint)
    return Stream(TRequestKind::rkAction);
  if (Hint == cSceneProgressHint)
    return Stream(TRequestKind::rkProgress);
  if (Hint == cUndoStrokeHint) {
    if (IsStream)
      return TResourceStatus::rsMalformed;
    return TBoardRequest{TRequestKind::rkUndoStroke, std::move(Device), {}};
  }
  return TResourceStatus::rsUnknownHint;
}

// Only rsApplied gives an empty text. Statuses without words of their own, such as rsUnknownHint
// and rsFailed, share the default sentence.
QString TBoard::StatusText(TResourceStatus Status) {
  switch (Status) {
  case TResourceStatus::rsApplied:
    return {};
  case TResourceStatus::rsMalformed:
    return QCoreApplication::translate("TBoard", "The desktop could not read this action: nothing was drawn.");
  case TResourceStatus::rsFull:
    return QCoreApplication::translate("TBoard", "The drawing is full: clear it or undo to go on.");
  case TResourceStatus::rsNotAllowed:
    return QCoreApplication::translate("TBoard", "Nothing of yours is on the board to undo.");
  case TResourceStatus::rsWatching:
    return QCoreApplication::translate("TBoard", "This device watches the board: it cannot change it.");
  default:
    return QCoreApplication::translate("TBoard", "The desktop could not take this action.");
  }
}

// Keeps the words for a report beside the status. Submit clears them first, so they never outlast
// the request they belong to.
TResourceStatus TBoard::Refuse(TResourceStatus Status, std::string Words) {
  fRefusal = std::move(Words);
  return Status;
}

TResourceStatus TBoard::Submit(const TBoardRequest &Request) {
  fRefusal.clear();
  // A watching device may still leave; that request changes no drawing, it only ends the device's
  // ink.
  if (Request.Watching && Request.Kind != TRequestKind::rkLeave)
    return TResourceStatus::rsWatching;
  switch (Request.Kind) {
  case TRequestKind::rkAction:
    return Apply(Request.Device, Request.Bytes);
  case TRequestKind::rkUndoStroke: {
    // Each run the ledger reports goes to the journal first and then out as Dropped; Removed
    // follows once, after the whole undo.
    const bool Undone = fLedger.UndoStroke(fScene, Request.Device, [&](std::uint32_t First, std::uint32_t Count) {
      if (fJournal)
        fJournal->Removed(First, Count, fScene);
      emit Dropped(First, Count);
    });
    if (!Undone)
      return Refuse(TResourceStatus::rsNotAllowed, "nothing of the device's own is on the board to undo");
    fUnsaved = true;
    emit Removed();
    return TResourceStatus::rsApplied;
  }
  case TRequestKind::rkLeave:
    EndInk(Request.Device);
    return TResourceStatus::rsApplied;
  case TRequestKind::rkProgress:
    return Progress(Request.Device, Request.Bytes);
  // Clears the whole drawing, whoever drew it. The ledger is emptied with the scene, as its
  // records of who drew what would otherwise refer to actions that are gone.
  case TRequestKind::rkUnpair:
    EndInk(Request.Device);
    fScene.Clear();
    fLedger.Forget();
    if (fJournal)
      fJournal->Replaced(fScene);
    fUnsaved = true;
    emit Reset();
    return TResourceStatus::rsApplied;
  }
  return Refuse(TResourceStatus::rsFailed, "a request of no known kind");
}

TResourceStatus TBoard::Apply(const std::string &Device, std::span<const std::uint8_t> Bytes) {
  using enum TResourceStatus;
  // A freehand action ends the sender's ink, kept or refused: what shows is its
  // stroke or nothing.
  if (!Bytes.empty() && Bytes[0] == cFreehandKind)
    EndInk(Device);
  if (Bytes.empty())
    return Refuse(rsMalformed, {}); // says nothing worth a report
  TPointerStream Stream(Bytes);
  TSceneAction Action;
  // Decoding fills a local action, so a read that throws halfway leaves the scene, ledger and
  // journal as they were. Only these two exceptions become rsMalformed; others pass to the caller.
  try {
    TScene::ActionFromStream(Action, Stream);
  } catch (const EReadError &Error) {
    return Refuse(rsMalformed, Error.what());
  } catch (const ERangeError &Error) {
    return Refuse(rsMalformed, Error.what());
  }
  // One action per update: bytes after it are not a second action taken
  // silently, and not dropped silently either; the whole update is refused.
  if (const std::int64_t Extra = Stream.Remaining(); Extra != 0)
    return Refuse(rsMalformed, "a scene update holds " + std::to_string(Extra) + " bytes after its one action");
  // Asked before the ledger touches the scene, so a refused action is neither drawn nor journalled
  // and does not mark the board unsaved.
  if (auto Full = Room(fScene, Action))
    return Refuse(rsFull, std::move(*Full));
  // Taken before the action is applied, because the undo case works out what went from the
  // difference: 7 actions before and 4 after give Dropped(4, 3), the first index gone and how
  // many.
  const std::uint32_t Before = fScene.ActionCount();
  fLedger.Apply(fScene, Action, Device);
  if (fJournal)
    fJournal->Applied(Action, fScene);
  fUnsaved = true;
  switch (Action.Action) {
  case TSceneActionType::saBackColor:
    emit BackgroundChanged();
    break;
  case TSceneActionType::saClear:
    emit Reset();
    break;
  case TSceneActionType::saUndo: // told even when nothing was left to drop: the drawing is shown again
    if (fScene.ActionCount() < Before)
      emit Dropped(fScene.ActionCount(), Before - fScene.ActionCount());
    emit Removed();
    break;
  default:
    emit KeptBy(Device);
    emit Appended();
    break;
  }
  return rsApplied;
}

// Returns the refusal's text, or nothing when the action fits. Kinds that are not kept always
// pass, so a full board can still be cleared or undone. The limits are inclusive: with 90 points
// kept and a limit of 100, an action of 10 fits and one of 11 is refused.
std::optional<std::string> TBoard::Room(const TScene &Scene, const TSceneAction &Action) const {
  if (!TScene::IsKeptKind(Action.Action))
    return std::nullopt;
  if (Scene.ActionCount() >= fLimits.MaxKeptActions ||
      Scene.KeptPointCount() + Action.PointCount > fLimits.MaxKeptPoints)
    return "the drawing is full (" + std::to_string(Scene.ActionCount()) + " actions, " +
           std::to_string(Scene.KeptPointCount()) + " points): an action of " + std::to_string(Action.PointCount) +
           " points was refused; clear or undo to go on";
  return std::nullopt;
}

// Checked on a scratch drawing, so a board past the limits changes nothing.
std::optional<std::string> TBoard::Fits(const std::vector<TSceneAction> &Actions) const {
  TScene Trial;
  // The trial grows along with the list, so each action is measured against those before it, as it
  // would be on the real board.
  for (const auto &Action : Actions) {
    if (auto Full = Room(Trial, Action))
      return Full;
    Trial.AddAction(Action);
  }
  return std::nullopt;
}

// Does not check the limits itself; Fits answers that beforehand. The actions go straight into the
// scene, not through the ledger, so none is credited to a device.
void TBoard::Replace(const std::vector<TSceneAction> &Actions, bool Saved) {
  fScene.Clear();
  fLedger.Forget();
  for (const auto &Action : Actions)
    fScene.AddAction(Action);
  if (fJournal)
    fJournal->Replaced(fScene);
  fUnsaved = !Saved;
  emit Reset();
}

// Signals even if the device had no ink, so it can be called repeatedly or for a device that never
// drew.
void TBoard::EndInk(const std::string &Device) {
  fInk.erase(Device);
  emit InkEnded(Device);
}

// A resend after a reconnect repeats what is held: skipped. A message past a gap is joined
// on. Points past the cap are not shown (the finished stroke still is): rsFull.
TResourceStatus TBoard::Progress(const std::string &Device, std::span<const std::uint8_t> Bytes) {
  auto Message = DecodeInkProgress(Bytes);
  if (!Message)
    return Refuse(TResourceStatus::rsMalformed, {}); // a stroke in progress is worth no report
  if (Message->Cancel) {
    EndInk(Device);
    return TResourceStatus::rsApplied;
  }
  // A device's first message creates its entry here. A different stroke number starts the count
  // again from zero, without an InkEnded in between.
  TInk &Ink = fInk[Device];
  if (Ink.Stroke != Message->Stroke)
    Ink = {Message->Stroke, 0};
  const std::size_t Offered = Message->Points.size();
  // Skip is the part already held. With 10 points held, a message of 5 starting at 8 skips 2 and
  // takes 3, goes out with First 10 and leaves 13 held. One starting at 12 skips none and is also
  // sent on from 10.
  const std::size_t Skip = Message->First < Ink.Held ? std::min<std::size_t>(Ink.Held - Message->First, Offered) : 0;
  // The subtraction cannot wrap: Held starts at zero and grows only by Taken, which never exceeds
  // the room left under the cap.
  const std::size_t Taken = std::min<std::size_t>(Offered - Skip, cMaxInkPoints - Ink.Held);
  auto &Points = Message->Points;
  // The tail goes first, since Skip + Taken counts from the original beginning; erasing the front
  // first would shift that position.
  Points.erase(Points.begin() + static_cast<std::ptrdiff_t>(Skip + Taken), Points.end());
  Points.erase(Points.begin(), Points.begin() + static_cast<std::ptrdiff_t>(Skip));
  Message->First = static_cast<std::uint32_t>(Ink.Held);
  Ink.Held += Taken;
  emit InkProgressed(Device, *Message);
  // Skipped points count as dealt with, so a pure repeat is rsApplied even at the cap. Only points
  // cut off by the cap give rsFull, and the signal has then already gone out with those that
  // fitted.
  return Skip + Taken == Offered ? TResourceStatus::rsApplied : Refuse(TResourceStatus::rsFull, {});
}

std::vector<std::string> TBoard::InkDevices() const {
  std::vector<std::string> Devices;
  for (const auto &[Device, Ink] : fInk)
    Devices.push_back(Device);
  return Devices;
}

// A board without actions but with another background than green is not empty.
bool TBoard::Empty() const { return fScene.ActionCount() == 0 && fScene.ClearColor() == TAlphaColors::Green; }

// Takes ownership and drops any earlier journal. Null is allowed and turns journalling off, as
// each use tests the pointer. The scene's present content is not handed over here.
void TBoard::SetJournal(std::unique_ptr<TBoardJournal> Journal) { fJournal = std::move(Journal); }
