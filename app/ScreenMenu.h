// SPDX-License-Identifier: GPL-3.0-or-later
// TScreenMenu: the Full Screen button's menu of monitors, when there is more than one, and
// the monitor the presenter chose for full screen.
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QScreen;
class QToolButton;
class QWidget;

/// Keeps the menu in step with the monitors plugged in. The choice is kept in the settings
/// when KeepSettings, else for this run.
class TScreenMenu final : public QObject {
  Q_OBJECT

public:
  TScreenMenu(QToolButton &Button, QWidget &Window, bool KeepSettings);
  /// The monitor full screen goes to: the one chosen when it is still there, else the window's own.
  [[nodiscard]] QScreen *Target() const;
  /// The menu itself, for watching its input.
  [[nodiscard]] QMenu &Menu() const { return *fMenu; }

signals:
  /// A monitor was chosen: full screen goes to it now.
  void Chosen();

private:
  void Update();
  void Choose(const QString &Name);

  QToolButton &fButton;
  QWidget &fWindow;
  QMenu *fMenu; // owned by the button
  const bool fKeepSettings;
  QString fChosen; // when settings are not kept
};
