// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// Polls Done between short rounds of the calling thread's event processing.
bool WaitUntil(const std::function<bool()> &Done, std::chrono::milliseconds Timeout) {
  const QDeadlineTimer Deadline(Timeout);
  while (!Done() && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  // Asked again, since the last round may have met it as time ran out.
  return Done();
}
