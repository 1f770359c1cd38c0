// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolPanel.h"

#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>

namespace {

QIcon Swatch(TAlphaColor Color) {
  QPixmap Pixmap(20, 20);
  Pixmap.fill(QColor::fromRgba(Color));
  QPainter Painter(&Pixmap);
  Painter.setPen(QColor(0, 0, 0, 96));
  Painter.drawRect(0, 0, 19, 19);
  return QIcon(Pixmap);
}

} // namespace

const std::vector<TAlphaColor> &TToolPanel::Palette() {
  static const std::vector<TAlphaColor> Colors{0xFFFFFFFF, 0xFF000000, 0xFFE53935, 0xFFFB8C00,
                                               0xFFFDD835, 0xFF43A047, 0xFF1E88E5, 0xFF8E24AA};
  return Colors;
}

TToolPanel::TToolPanel(QWidget *Parent) : QToolBar(tr("Tools"), Parent) {
  setMovable(false);
  for (const TAlphaColor Color : Palette()) {
    QAction *Action = addAction(Swatch(Color), QColor::fromRgba(Color).name());
    Action->setToolTip(tr("Pen colour %1").arg(QColor::fromRgba(Color).name()));
    connect(Action, &QAction::triggered, this, [this, Color] { Emit(TSceneActionType::saStrokeColor, Color); });
    fStrokeColors.push_back(Action);
  }
  QAction *Pick = addAction(tr("Colour…"));
  connect(Pick, &QAction::triggered, this,
          [this] { PickColor(TSceneActionType::saStrokeColor, tr("Pen colour")); });

  addSeparator();
  addWidget(new QLabel(tr(" Width "), this));
  fPenWidth = new QSpinBox(this);
  fPenWidth->setRange(1, 64);
  fPenWidth->setValue(1); // what the canvas starts every paint with
  fPenWidth->setKeyboardTracking(false); // one action per committed value, not per keystroke
  connect(fPenWidth, &QSpinBox::valueChanged, this,
          [this](int Width) { Emit(TSceneActionType::saPenWidth, static_cast<std::uint64_t>(Width)); });
  addWidget(fPenWidth);

  addSeparator();
  auto *Background = new QToolButton(this);
  Background->setText(tr("Background"));
  Background->setPopupMode(QToolButton::InstantPopup);
  auto *Menu = new QMenu(Background);
  for (const TAlphaColor Color : Palette()) {
    QAction *Action = Menu->addAction(Swatch(Color), QColor::fromRgba(Color).name());
    connect(Action, &QAction::triggered, this, [this, Color] { Emit(TSceneActionType::saBackColor, Color); });
    fBackColors.push_back(Action);
  }
  connect(Menu->addAction(tr("Other…")), &QAction::triggered, this,
          [this] { PickColor(TSceneActionType::saBackColor, tr("Background colour")); });
  Background->setMenu(Menu);
  addWidget(Background);

  addSeparator();
  fUndo = addAction(tr("Undo"));
  fUndo->setShortcut(QKeySequence::Undo);
  connect(fUndo, &QAction::triggered, this, [this] { Emit(TSceneActionType::saUndo); });
  fClear = addAction(tr("Clear"));
  connect(fClear, &QAction::triggered, this, [this] { Emit(TSceneActionType::saClear); });
}

void TToolPanel::Emit(TSceneActionType Kind, std::uint64_t Data) {
  if (OnAction)
    OnAction(TSceneAction{Kind, Data, {}, 0});
}

void TToolPanel::PickColor(TSceneActionType Kind, const QString &Title) {
  const QColor Color = QColorDialog::getColor(Qt::white, this, Title, QColorDialog::ShowAlphaChannel);
  if (Color.isValid())
    Emit(Kind, Color.rgba());
}
