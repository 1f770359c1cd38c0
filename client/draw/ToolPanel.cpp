// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolPanel.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Builds the drawing client's toolbar and reports what the user picks through callbacks, keeping
// only the pen's colour and width itself. The colour tables fill both the pen buttons and the
// background menu, and the buttons are stored in table order, so a button's index is also its
// colour's index. Pen changes pass through SetPenColor or the width box and end in ShowPen, which
// redraws the label and swatch. A background choice only goes out through OnBackground;
// ShowBackground sets the check marks.
QPixmap SwatchPixmap(TAlphaColor Color) {
  QPixmap Pixmap(20, 20);
  Pixmap.fill(QColor::fromRgba(Color));
  QPainter Painter(&Pixmap);
  Painter.setPen(QColor(0, 0, 0, 96));
  // A one-pixel outline reaches one pixel past the given size, so 19 covers the edge of the
  // 20-pixel square.
  Painter.drawRect(0, 0, 19, 19);
  return Pixmap;
}

} // namespace

const std::vector<TNamedColor> &TToolPanel::Palette() {
  // The first entry is also the pen's colour at the start.
  static const std::vector<TNamedColor> Colors{
      {0xFFFFFFFF, "White"}, {0xFF000000, "Black"},  {0xFFE53935, "Red"},  {0xFFFB8C00, "Orange"},
      {0xFFFDD835, "Yellow"}, {0xFF43A047, "Green"}, {0xFF1E88E5, "Blue"}, {0xFF8E24AA, "Purple"}};
  return Colors;
}

const std::vector<TNamedColor> &TToolPanel::Backgrounds() {
  // Built once, on the first call: the board's green at index 0, then the palette, so a palette
  // colour sits one place further on here.
  static const std::vector<TNamedColor> Colors = [] {
    std::vector<TNamedColor> List{{TAlphaColors::Green, "Board green"}};
    List.insert(List.end(), Palette().begin(), Palette().end());
    return List;
  }();
  return Colors;
}

QString TToolPanel::ColorName(TAlphaColor Color) {
  for (const auto *List : {&Backgrounds(), &Palette()})
    for (const auto &Named : *List)
      if (Named.Color == Color)
        return tr(Named.Name);
  // A colour outside both lists shows as #rrggbb. name() leaves the alpha out, so 0x80FF0000 reads
  // "#ff0000".
  return QColor::fromRgba(Color).name();
}

TToolPanel::TToolPanel(QWidget *Parent) : QToolBar(tr("Tools"), Parent), fPenColor(Palette().front().Color) {
  setMovable(false);
  auto *PenColors = new QActionGroup(this); // the chosen one stays pressed
  for (const auto &Named : Palette()) {
    QAction *Action = addAction(QIcon(SwatchPixmap(Named.Color)), tr(Named.Name));
    Action->setToolTip(tr("Pen colour: %1").arg(tr(Named.Name)));
    Action->setCheckable(true);
    PenColors->addAction(Action);
    // triggered comes from the user's click and not from setChecked, so SetPenColor can set the
    // check marks without calling itself again.
    connect(Action, &QAction::triggered, this, [this, Color = Named.Color] { SetPenColor(Color); });
    // SetPenColor relies on this order matching Palette().
    fStrokeColors.push_back(Action);
  }
  QAction *Pick = addAction(tr("Colour…"));
  connect(Pick, &QAction::triggered, this, [this] {
    const QColor Color = QColorDialog::getColor(QColor::fromRgba(fPenColor), this, tr("Pen colour"), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, and the pen stays as it was.
    if (Color.isValid())
      SetPenColor(Color.rgba());
  });

  addSeparator();
  addWidget(new QLabel(tr(" Width "), this));
  fPenWidth = new QSpinBox(this);
  fPenWidth->setRange(1, 64);
  fPenWidth->setValue(3);
  fPenWidth->setSuffix(tr(" px"));
  // Connected only after setValue: ShowPen writes to the swatch and the label, which are created
  // further down.
  connect(fPenWidth, &QSpinBox::valueChanged, this, [this] { ShowPen(); });
  addWidget(fPenWidth);
  fPenSwatch = new QLabel(this);
  fPenSwatch->setContentsMargins(8, 0, 0, 0);
  addWidget(fPenSwatch);
  fPenLabel = new QLabel(this);
  fPenLabel->setObjectName(QStringLiteral("lblPen"));
  fPenLabel->setContentsMargins(4, 0, 8, 0);
  addWidget(fPenLabel);

  addSeparator();
  auto *Background = new QToolButton(this);
  Background->setText(tr("Background"));
  Background->setPopupMode(QToolButton::InstantPopup);
  auto *Menu = new QMenu(Background);
  // No action group ties these together; ShowBackground sets each check mark by index, in the
  // order of Backgrounds().
  for (const auto &Named : Backgrounds()) {
    QAction *Action = Menu->addAction(QIcon(SwatchPixmap(Named.Color)), tr(Named.Name));
    Action->setCheckable(true); // marks the current background
    connect(Action, &QAction::triggered, this, [this, Color = Named.Color] {
      if (OnBackground)
        OnBackground(Color);
    });
    fBackColors.push_back(Action);
  }
  connect(Menu->addAction(tr("Other…")), &QAction::triggered, this, [this] {
    const QColor Color = QColorDialog::getColor(Qt::white, this, tr("Background colour"));
    if (Color.isValid() && OnBackground)
      OnBackground(Color.rgba());
  });
  Background->setMenu(Menu);
  addWidget(Background);

  addSeparator();
  fUndo = addAction(tr("Undo"));
  fUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  fUndo->setToolTip(tr("Undo your last stroke (Ctrl+Z)"));
  // OnUndo is read when the action fires, so a handler assigned after construction is still
  // reached. The other buttons work the same way.
  connect(fUndo, &QAction::triggered, this, [this] { Call(OnUndo); });
  fRedo = addAction(tr("Redo"));
  fRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  fRedo->setToolTip(tr("Draw the undone stroke again (Ctrl+Shift+Z)"));
  connect(fRedo, &QAction::triggered, this, [this] { Call(OnRedo); });
  fClear = addAction(tr("Clear"));
  connect(fClear, &QAction::triggered, this, [this] { Call(OnClear); });
  fSave = addAction(tr("Save…"));
  fSave->setShortcut(QKeySequence::Save);
  connect(fSave, &QAction::triggered, this, [this] { Call(OnSave); });
  addSeparator();
  fPenOnly = addAction(tr("Pen only"));
  fPenOnly->setCheckable(true);
  fPenOnly->setToolTip(tr("Only a tablet's pen draws: a resting hand or finger draws nothing"));
  // toggled, unlike triggered, also fires when code changes the check mark, so the callback hears
  // of both.
  connect(fPenOnly, &QAction::toggled, this, [this](bool Checked) {
    if (OnPenOnly)
      OnPenOnly(Checked);
  });

  // Has to wait until the width box, swatch and label exist, since ShowPen uses all three.
  SetPenColor(fPenColor);
  ShowBackground(TAlphaColors::Green);
}

int TToolPanel::PenWidthValue() const { return fPenWidth->value(); }

void TToolPanel::SetPenColor(TAlphaColor Color) {
  fPenColor = Color;
  // The whole value is compared, alpha included: a half-transparent red matches no entry and
  // leaves every palette button unpressed.
  for (std::size_t Index = 0; Index < fStrokeColors.size(); ++Index)
    fStrokeColors[Index]->setChecked(Palette()[Index].Color == Color);
  ShowPen();
}

void TToolPanel::ShowPen() {
  fPenLabel->setText(tr("Pen: %1, %2 px").arg(ColorName(fPenColor)).arg(fPenWidth->value()));
  fPenLabel->setToolTip(fPenLabel->text());
  fPenSwatch->setPixmap(SwatchPixmap(fPenColor));
}

void TToolPanel::ShowBackground(TAlphaColor Color) {
  // setChecked does not emit triggered, so showing a background never calls OnBackground. A colour
  // outside the list clears all the marks.
  for (std::size_t Index = 0; Index < fBackColors.size(); ++Index)
    fBackColors[Index]->setChecked(Backgrounds()[Index].Color == Color);
}
