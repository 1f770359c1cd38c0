// SPDX-License-Identifier: GPL-3.0-or-later
// The labels the window shows over its drawing surface, never in the drawing's pixels: the
// "Press Esc" hint of full screen and the banner with a new device's code.
#pragma once

#include "admission/AdmissionGate.h"

#include <QLabel>

#include <optional>

/// "Press Esc to leave full screen", in the window's upper middle: shown on entering full
/// screen, faded out after a moment.
class TEscHint final : public QLabel {
  Q_OBJECT

public:
  explicit TEscHint(QWidget &Window);
  /// Shows the hint again from the start, then fades it out.
  void Flash();
  /// Keeps it where it belongs after the window changed size.
  void Place();
};

/// The code for a new device, in a strip over the top of the surface (never over the
/// drawing's middle); it follows the surface into full screen.
class TAdmissionBanner final : public QLabel {
  Q_OBJECT

public:
  TAdmissionBanner(QWidget &Window, const QWidget &Surface);
  /// The code and the device's name, or nothing to hide the banner.
  void Show(const std::optional<TPendingCode> &Code);
  /// Keeps it over the surface's top after the surface moved or changed size.
  void Place();

private:
  const QWidget &fSurface;
};
