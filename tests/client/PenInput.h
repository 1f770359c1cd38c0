// SPDX-License-Identifier: GPL-3.0-or-later
// A tablet's pen for the window tests: its events as the windowing system would deliver them.
#pragma once

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

inline const QPointingDevice &TestPen() {
  static const QPointingDevice Pen(QStringLiteral("test pen"), 4242, QInputDevice::DeviceType::Stylus,
                                   QPointingDevice::PointerType::Pen,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  return Pen;
}

inline void SendTablet(QWidget *Widget, QEvent::Type Type, QPointF Position, double Pressure) {
  const Qt::MouseButtons Buttons = Type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
  QTabletEvent Event(Type, &TestPen(), Position, Widget->mapToGlobal(Position), Pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                     Qt::LeftButton, Buttons);
  QApplication::sendEvent(Widget, &Event);
}
