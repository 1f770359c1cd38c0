// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's tools: stroke colour (palette and picker), pen width, background,
// undo and clear. Each use is one scene action handed to OnAction.
#pragma once

#include "scene/uScene.h"

#include <QToolBar>

#include <functional>

class QSpinBox;

class TToolPanel final : public QToolBar {
public:
  explicit TToolPanel(QWidget *Parent = nullptr);

  /// Receives every action a tool makes.
  std::function<void(const TSceneAction &Action)> OnAction;

  /// The palette, also offered for the background.
  static const std::vector<TAlphaColor> &Palette();

  // Named for tests and keyboard use.
  QAction *StrokeColorAction(std::size_t Index) const { return fStrokeColors.at(Index); }
  QAction *BackgroundColorAction(std::size_t Index) const { return fBackColors.at(Index); }
  QAction *UndoAction() const { return fUndo; }
  QAction *ClearAction() const { return fClear; }
  QSpinBox *PenWidth() const { return fPenWidth; }

private:
  void Emit(TSceneActionType Kind, std::uint64_t Data = 0);
  void PickColor(TSceneActionType Kind, const QString &Title);

  std::vector<QAction *> fStrokeColors; // owned by the toolbar
  std::vector<QAction *> fBackColors;   // owned by the background menu
  QAction *fUndo = nullptr;
  QAction *fClear = nullptr;
  QSpinBox *fPenWidth = nullptr;
};
