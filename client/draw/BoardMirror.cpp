// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardMirror.h"

#include <algorithm>
#include <variant>

// Turns the desktop's view messages into changes of two copies of the board: fPicture, and the
// front of the scene, where the same actions have the same indices. Apply changes the picture
// first, then strips what lies over the board and repeats the edit in the scene, so the caller has
// to call ShowOver afterwards. Strokes in progress touch only fInk until ShowOver draws them.
bool TBoardMirror::HasOwnStroke() const {
  if (!fPicture)
    return false;
  for (std::size_t Index = 0; Index < fPicture->Actions.size(); ++Index)
    if (fPicture->Mine[Index] && fPicture->Actions[Index].Action == TSceneActionType::saFreehand)
      return true;
  return false;
}

// What goes over the board is the scene's tail; the action being drawn is no kept one and stays.
void TBoardMirror::TakeOver(std::size_t BoardActions) {
  // The comparison also keeps the unsigned subtraction from wrapping. With 12 actions and a board
  // of 10, the two from index 10 go.
  const std::uint32_t Count = fScene.ActionCount();
  if (Count > BoardActions)
    fScene.RemoveKept(static_cast<std::uint32_t>(BoardActions), Count - static_cast<std::uint32_t>(BoardActions));
}

std::optional<TBoardMirror::TTold> TBoardMirror::Apply(std::span<const std::uint8_t> Message) {
  const auto View = DecodeView(Message);
  if (!View)
    return std::nullopt;
  TTold Told;
  if (const auto *Progress = std::get_if<TViewInk>(&*View)) {
    Ink(*Progress);
    Told.InkOnly = true;
    return Told;
  }
  if (const auto *End = std::get_if<TViewInkEnd>(&*View)) {
    fInk.erase(End->Device);
    Told.InkOnly = true;
    return Told;
  }
  const auto *Whole = std::get_if<TBoardPicture>(&*View);
  if (!fPicture && Whole == nullptr)
    return std::nullopt;
  // Counted before ApplyView changes it, as the scene still has the old board. Before the first
  // board it is 0, so all the scene's kept actions go.
  const std::size_t Before = fPicture ? fPicture->Actions.size() : 0;
  if (!fPicture)
    fPicture.emplace();
  // An edit that does not fit returns here, before the scene is touched.
  if (!ApplyView(*fPicture, *View))
    return std::nullopt;
  TakeOver(Before);
  if (Whole != nullptr) {
    TakeOver(0);
    fScene.AddAction({TSceneActionType::saBackColor, Whole->Background, {}, 0});
    for (const TSceneAction &Action : Whole->Actions)
      fScene.AddAction(Action);
    Told.Background = true;
    Told.Whole = true;
  } else if (const auto *Kept = std::get_if<TViewKept>(&*View)) {
    fScene.AddAction(Kept->Action);
    if (Kept->Mine && Kept->Action.Action == TSceneActionType::saFreehand)
      Told.OwnStroke = Kept->Action;
  } else if (const auto *Dropped = std::get_if<TViewDropped>(&*View)) {
    // ApplyView accepted this range for the picture, and with the tail gone the scene's indices
    // are the same.
    fScene.RemoveKept(Dropped->First, Dropped->Count);
  } else if (const auto *Background = std::get_if<TViewBackground>(&*View)) {
    fScene.AddAction({TSceneActionType::saBackColor, Background->Background, {}, 0});
    Told.Background = true;
  }
  return Told;
}

// A device's points arrive in order from First; a new stroke number starts a new stroke.
void TBoardMirror::Ink(const TViewInk &Ink) {
  const TInkProgress &Progress = Ink.Progress;
  if (Progress.Cancel) {
    fInk.erase(Ink.Device);
    return;
  }
  TInk &Stroke = fInk[Ink.Device];
  if (Stroke.Stroke != Progress.Stroke) {
    Stroke = {Progress.Stroke,
              {TSceneActionType::saStrokeColor, Progress.Color, {}, 0},
              {TSceneActionType::saPenWidth, Progress.Width, {}, 0},
              {TSceneActionType::saFreehand, 0, {}, 0}};
  }
  TSceneAction &Line = Stroke.Line;
  // With 40 points held, only a batch with First 40 is added. A stroke first heard of midway stays
  // empty, and ShowOver skips it.
  if (Progress.First != Line.PointCount)
    return; // a gap: the rest of it would be drawn in the wrong place
  // Widths are kept only while each point has one. After one batch without them, the sizes differ
  // and later widths are dropped too.
  const bool Widths = !Progress.Widths.empty() && Line.Widths.size() == Line.PointCount;
  Line.Points.insert(Line.Points.end(), Progress.Points.begin(), Progress.Points.end());
  if (Widths)
    Line.Widths.insert(Line.Widths.end(), Progress.Widths.begin(), Progress.Widths.end());
  else
    Line.Widths.clear();
  Line.PointCount = static_cast<std::uint32_t>(Line.Points.size());
}

void TBoardMirror::ShowOver(const std::vector<TSceneAction> &Own, const std::vector<TSceneAction> &Pen) {
  if (!fPicture)
    return;
  // Taking the old tail off first lets this be called repeatedly without drawing anything twice.
  TakeOver(fPicture->Actions.size());
  for (const TSceneAction &Action : Own)
    fScene.AddAction(Action);
  for (const auto &[Device, Ink] : fInk)
    if (Ink.Line.PointCount > 0)
      for (const TSceneAction *Action : {&Ink.Pen, &Ink.Width, &Ink.Line})
        fScene.AddAction(*Action);
  // Last, so the stroke being drawn gets this pen and not another device's.
  for (const TSceneAction &Action : Pen)
    fScene.AddAction(Action);
}

void TBoardMirror::Stop() {
  // From here edits are refused and ShowOver does nothing until a whole board comes.
  fPicture.reset();
  fInk.clear();
}
