// SPDX-License-Identifier: GPL-3.0-or-later
// The labels the window shows over its drawing surface, never in the drawing's pixels: the
// "Press Esc" hint of full screen and the banner with a new device's code.
#pragma once

#include "admission/AdmissionGate.h"

#include <QLabel>

#include <vector>

class QToolButton;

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

/// The codes for new devices, one line each with its Dismiss button (×), in a strip over the top
/// of the surface (never over the drawing's middle); it follows the surface into full screen.
class TAdmissionBanner final : public QLabel {
  Q_OBJECT

public:
  /// Lines shown at most; the others are counted on the line after them.
  static constexpr std::size_t cMaxLines = 4;

  TAdmissionBanner(QWidget &Window, const QWidget &Surface);
  /// The codes waiting, oldest first; none hides the banner.
  void Show(const std::vector<TPendingCode> &Codes);
  /// Keeps it over the surface's top after the surface moved or changed size.
  void Place();

signals:
  /// The presenter dismissed this device's request.
  void Dismissed(const QByteArray &DeviceId);

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  void PlaceButtons();

  const QWidget &fSurface;
  std::vector<QToolButton *> fDismiss; // children, one per line shown
};
