// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's tools: pen colour (named swatches and a picker) and width, always on
// show; the background, its current swatch marked; undo, redo, clear and save.
#pragma once

#include "scene/uScene.h"

#include <QToolBar>

#include <functional>

class QActionGroup;
class QLabel;
class QSpinBox;

/// A colour with the name the tools show for it.
struct TNamedColor {
  TAlphaColor Color;
  const char *Name;
};

class TToolPanel final : public QToolBar {
public:
  explicit TToolPanel(QWidget *Parent = nullptr);

  /// The pen colours.
  static const std::vector<TNamedColor> &Palette();
  /// The background colours; the first is the board's own green, which a clear brings back.
  static const std::vector<TNamedColor> &Backgrounds();
  /// The colour's name when it is one of ours, else "#rrggbb".
  [[nodiscard]] static QString ColorName(TAlphaColor Color);

  /// The pen each stroke is drawn with.
  [[nodiscard]] TAlphaColor PenColor() const { return fPenColor; }
  [[nodiscard]] int PenWidthValue() const;
  void SetPenColor(TAlphaColor Color);
  /// Marks the swatch of this background, if one is.
  void ShowBackground(TAlphaColor Color);

  std::function<void(TAlphaColor Color)> OnBackground;
  std::function<void()> OnUndo;
  std::function<void()> OnRedo;
  std::function<void()> OnClear;
  std::function<void()> OnSave;
  /// "Pen only" was switched: fingers draw, or not.
  std::function<void(bool PenOnly)> OnPenOnly;

  // Named for tests and keyboard use.
  QAction *StrokeColorAction(std::size_t Index) const { return fStrokeColors.at(Index); }
  QAction *BackgroundColorAction(std::size_t Index) const { return fBackColors.at(Index); }
  QAction *UndoAction() const { return fUndo; }
  QAction *RedoAction() const { return fRedo; }
  QAction *ClearAction() const { return fClear; }
  QAction *SaveAction() const { return fSave; }
  /// Checked while only a tablet's pen draws; checks itself once a pen has drawn.
  QAction *PenOnlyAction() const { return fPenOnly; }
  QSpinBox *PenWidth() const { return fPenWidth; }
  /// "Pen: Red, 4 px" and a swatch.
  QLabel *PenLabel() const { return fPenLabel; }

private:
  void ShowPen();
  static void Call(const std::function<void()> &Handler) {
    if (Handler)
      Handler();
  }

  TAlphaColor fPenColor;
  std::vector<QAction *> fStrokeColors; // owned by the toolbar
  std::vector<QAction *> fBackColors;   // owned by the background menu
  QAction *fUndo = nullptr;
  QAction *fRedo = nullptr;
  QAction *fClear = nullptr;
  QAction *fSave = nullptr;
  QAction *fPenOnly = nullptr;
  QSpinBox *fPenWidth = nullptr;
  QLabel *fPenLabel = nullptr;
  QLabel *fPenSwatch = nullptr;
};
