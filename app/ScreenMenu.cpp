// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenMenu.h"

#include "ui/HandlerErrors.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QToolButton>
#include <QWidget>

namespace {

/// The name of the monitor the presenter chose for full screen.
const QString cFullScreenScreenKey = QStringLiteral("FullScreen/Screen");

QString ScreenLabel(const QScreen &Screen) {
  // A QScreen's geometry is in device-independent pixels: a 3840 by 2160 monitor at ratio 2 is
  // labelled 1920 × 1080.
  const QSize Size = Screen.geometry().size();
  return QStringLiteral("%1 (%2 \u00d7 %3)").arg(Screen.name()).arg(Size.width()).arg(Size.height());
}

} // namespace

TScreenMenu::TScreenMenu(QToolButton &Button, QWidget &Window, bool KeepSettings)
    : QObject(&Button), fButton(Button), fWindow(Window), fMenu(new QMenu(&Button)), fKeepSettings(KeepSettings) {
  Update();
  connect(qApp, &QGuiApplication::screenAdded, this, &TScreenMenu::Update);
  connect(qApp, &QGuiApplication::screenRemoved, this, &TScreenMenu::Update);
}

// Looks the name up afresh among the present monitors on each call. Unplugging the chosen one
// falls back to the window's screen without forgetting the choice, so it is the target again once
// it is back.
QScreen *TScreenMenu::Target() const {
  const QString Chosen = fKeepSettings ? QSettings().value(cFullScreenScreenKey).toString() : fChosen;
  if (!Chosen.isEmpty())
    for (QScreen *Screen : QGuiApplication::screens())
      if (Screen->name() == Chosen)
        return Screen;
  return fWindow.screen();
}

void TScreenMenu::Update() {
  const QList<QScreen *> Screens = QGuiApplication::screens();
  fMenu->clear();
  // clear() deletes the actions the menu owns but not their group, a child of the menu; without
  // this, one more group would stay behind after each update.
  qDeleteAll(fMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
  // With fewer than two monitors there is nothing to choose, so the button loses its menu and
  // arrow.
  if (Screens.size() < 2) {
    fButton.setMenu(nullptr);
    fButton.setPopupMode(QToolButton::DelayedPopup);
    return;
  }
  const QScreen *Current = Target();
  auto *Choice = new QActionGroup(fMenu); // one monitor at a time, shown as radio items
  for (QScreen *Screen : Screens) {
    QAction *Action = fMenu->addAction(ScreenLabel(*Screen));
    // Must come before setChecked, which has no effect on an action that is not checkable.
    Action->setCheckable(true);
    Choice->addAction(Action);
    Action->setChecked(Screen == Current);
    // The action keeps the name, not the QScreen pointer, which dangles once the monitor is
    // unplugged.
    const QString Name = Screen->name();
    connect(Action, &QAction::triggered, this,
            [this, Name] { CallReported("btnFullScreen.menu", [&] { Choose(Name); }); });
  }
  fButton.setMenu(fMenu);
  fButton.setPopupMode(QToolButton::MenuButtonPopup);
}

// Runs inside the chosen action's signal: the menu stays as it is (its group moves the check).
void TScreenMenu::Choose(const QString &Name) {
  if (fKeepSettings)
    QSettings().setValue(cFullScreenScreenKey, Name);
  else
    fChosen = Name;
  // Emitted after the name is stored, so a slot that calls Target() already gets the new choice.
  emit Chosen();
}
