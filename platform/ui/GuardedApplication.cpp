// SPDX-License-Identifier: GPL-3.0-or-later
// Event delivery that reports an escaping exception instead of unwinding through Qt.
#include "GuardedApplication.h"

#include "HandlerErrors.h"

TGuardedApplication::TGuardedApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

bool TGuardedApplication::notify(QObject *Receiver, QEvent *Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    QByteArray Where = Receiver ? Receiver->metaObject()->className() : "event";
    if (Receiver && !Receiver->objectName().isEmpty())
      Where = Receiver->objectName().toUtf8();
    ReportHandlerError(Where.toStdString(), std::current_exception());
    return false;
  }
}
