// SPDX-License-Identifier: GPL-3.0-or-later
// TQrCodeView: a QR code (libqrencode) drawn crisp at any size: whole device pixels per
// module, with the quiet zone scanners need.
#pragma once

#include <QWidget>

#include <vector>

class TQrCodeView final : public QWidget {
  Q_OBJECT

public:
  explicit TQrCodeView(QWidget *Parent = nullptr);

  /// Encodes Text; an empty text shows nothing.
  void SetText(const QString &Text);
  [[nodiscard]] QString Text() const { return fText; }
  /// Modules per side, 0 when empty.
  [[nodiscard]] int Modules() const { return fSide; }
  [[nodiscard]] bool Dark(int X, int Y) const { return fDark[static_cast<std::size_t>(Y * fSide + X)]; }

  [[nodiscard]] QSize sizeHint() const override { return {260, 260}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {120, 120}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int Width) const override { return Width; }

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  QString fText;
  int fSide = 0;
  std::vector<bool> fDark;
};
