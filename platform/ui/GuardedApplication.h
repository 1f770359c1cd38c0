// SPDX-License-Identifier: GPL-3.0-or-later
// TGuardedApplication: the Qt application with a last-resort catch of handler errors.
#pragma once

#include <QApplication>

/// A QApplication that stops an exception at event delivery: one line on standard error,
/// and the event loop goes on. Handlers wired by our own connects report their errors
/// themselves (CallReported); this catches what escapes an event override.
class TGuardedApplication final : public QApplication {
public:
  /// Argc and Argv must outlive the application, as Qt keeps them.
  TGuardedApplication(int &Argc, char **Argv);

  bool notify(QObject *Receiver, QEvent *Event) override;
};
