// SPDX-License-Identifier: GPL-3.0-or-later
// The QR code's modules from libqrencode, painted in device pixels.
#include "QrCodeView.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace {
constexpr int cQuietModules = 4; // the margin the QR standard asks for, each side
}

TQrCodeView::TQrCodeView(QWidget *Parent) : QWidget(Parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TQrCodeView::SetText(const QString &Text) {
  fText = Text;
  fSide = 0;
  fDark.clear();
  if (!Text.isEmpty()) {
    const QByteArray Bytes = Text.toUtf8();
    // Level M: a quarter of a screen's glare or moiré may be lost and it still reads.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> Code(
        QRcode_encodeString8bit(Bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (Code) {
      fSide = Code->width;
      fDark.resize(static_cast<std::size_t>(fSide * fSide));
      for (std::size_t Index = 0; Index < fDark.size(); ++Index)
        fDark[Index] = (Code->data[Index] & 1) != 0;
    }
  }
  setToolTip(Text);
  update();
}

void TQrCodeView::paintEvent(QPaintEvent *) {
  QPainter Painter(this);
  const qreal Ratio = devicePixelRatioF();
  const int Width = static_cast<int>(width() * Ratio);
  const int Height = static_cast<int>(height() * Ratio);
  // Device pixels: every module is a whole number of them, so no edge is blurred.
  Painter.scale(1 / Ratio, 1 / Ratio);
  Painter.setRenderHint(QPainter::Antialiasing, false);
  if (fSide == 0)
    return;
  const int Total = fSide + 2 * cQuietModules;
  const int Module = std::max(1, std::min(Width, Height) / Total);
  const int Side = Module * Total;
  const int Left = (Width - Side) / 2;
  const int Top = (Height - Side) / 2;
  Painter.fillRect(Left, Top, Side, Side, Qt::white);
  for (int Y = 0; Y < fSide; ++Y)
    for (int X = 0; X < fSide; ++X)
      if (Dark(X, Y))
        Painter.fillRect(Left + (X + cQuietModules) * Module, Top + (Y + cQuietModules) * Module, Module, Module,
                         Qt::black);
}
