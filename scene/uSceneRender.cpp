// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of the scene onto a canvas: background, then every kept action in order, then the
// action being built. The canvas's pen and fill carry state from one action to the next.
#include "uScene.h"

#include "graphics/ResumableCanvas.h"

void TScene::Render(TCanvas &Canvas, const TRectF &ClipRect) {
  const int Width = Canvas.Width();
  const int Height = Canvas.Height();
  // An empty canvas has nothing to show, and its reciprocals would divide by zero.
  if (Width <= 0 || Height <= 0)
    return;
  fWidthAdjustment = static_cast<float>(1.0L / Width);
  fHeightAdjustment = static_cast<float>(1.0L / Height);

  // The thickness is left as the canvas holds it until the first pen-width action.
  Canvas.Stroke().Kind = TBrushKind::bkSolid;
  Canvas.Fill().Kind = TBrushKind::bkSolid;
  Canvas.Stroke().Color = TAlphaColors::White;
  Canvas.Fill().Color = TAlphaColors::Blue;

  Canvas.ClearRect(ClipRect, fClearColor);
  // A canvas that kept the last replay is handed only what changed since.
  auto *Resumable = dynamic_cast<TResumableCanvas *>(&Canvas);
  std::uint32_t First = 0;
  if (Resumable != nullptr) {
    if (const auto Since = Resumable->RecordedRevision(fIdentity))
      First = Resumable->Resume(UnchangedSince(*Since));
  }
  for (std::uint32_t idx = First; idx <= fActionCount; ++idx) {
    if (Resumable != nullptr && !Resumable->BeginItem(idx)) {
      // The canvas takes the rest in a later paint, resuming here.
      Resumable->Recorded(fIdentity, fRevision);
      return;
    }
    if (idx < fActionCount)
      RenderAction(Canvas, fActions[idx]);
  }
  if (fConstructing)
    RenderAction(Canvas, fActionInProgress);
  if (Resumable != nullptr)
    Resumable->Recorded(fIdentity, fRevision);
}

void TScene::RenderAction(TCanvas &Canvas, const TSceneAction &Action) {
  switch (Action.Action) {
  case TSceneActionType::saFreehand:
    RenderFreehand(Canvas, Action);
    break;
  case TSceneActionType::saFillColor:
    Canvas.Fill().Color = static_cast<TAlphaColor>(Action.Data);
    break;
  case TSceneActionType::saStrokeColor:
    Canvas.Stroke().Color = static_cast<TAlphaColor>(Action.Data);
    break;
  case TSceneActionType::saPenWidth:
    // A single correctly rounded conversion of the unsigned 64-bit value.
    Canvas.Stroke().Thickness = static_cast<float>(Action.Data);
    break;
  default: // background, clear, undo and unknown kinds draw nothing
    break;
  }
}

void TScene::RenderFreehand(TCanvas &Canvas, const TSceneAction &Action) {
  if (Action.PointCount <= 1)
    return;
  const TPointF *Points = Action.Points.data();
  TPointF StartPoint{Points[0].X / fWidthAdjustment, Points[0].Y / fHeightAdjustment};
  for (std::uint32_t idx = 1; idx < Action.PointCount; ++idx) {
    const TPointF EndPoint{Points[idx].X / fWidthAdjustment, Points[idx].Y / fHeightAdjustment};
    Canvas.DrawLine(StartPoint, EndPoint, 1.0F);
    StartPoint = EndPoint;
  }
}
