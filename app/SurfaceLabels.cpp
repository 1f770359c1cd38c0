// SPDX-License-Identifier: GPL-3.0-or-later
// The hint and the banner over the drawing surface: white on a translucent dark plate,
// readable on any drawing, and never in the way of a click.
#include "SurfaceLabels.h"

#include "DeviceName.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

/// How long the "Press Esc" hint stays before it fades, and how long the fade takes.
constexpr std::chrono::milliseconds cEscHintShown{1600};
constexpr int cEscHintFadeMs = 400;

// A palette, not a style sheet: a style sheet brings in a whole style engine at start.
void LookOverTheSurface(QLabel &Label) {
  QPalette Colours = Label.palette();
  Colours.setColor(QPalette::Window, QColor(0, 0, 0, 160));
  Colours.setColor(QPalette::WindowText, Qt::white);
  Label.setPalette(Colours);
  Label.setAutoFillBackground(true);
  QFont Font = Label.font();
  Font.setPointSizeF(Font.pointSizeF() * 1.6);
  Label.setFont(Font);
  Label.setAttribute(Qt::WA_TransparentForMouseEvents);
  Label.hide();
}

} // namespace

TEscHint::TEscHint(QWidget &Window) : QLabel(QStringLiteral("Press Esc to leave full screen"), &Window) {
  setObjectName(QStringLiteral("lblEscHint"));
  LookOverTheSurface(*this);
  setContentsMargins(18, 10, 18, 10);
  setGraphicsEffect(new QGraphicsOpacityEffect(this));
}

void TEscHint::Place() {
  adjustSize();
  move((parentWidget()->width() - width()) / 2, parentWidget()->height() / 6);
}

// A child of the window over the surface, not of the surface: never in the drawing's pixels.
void TEscHint::Flash() {
  auto *Effect = static_cast<QGraphicsOpacityEffect *>(graphicsEffect());
  Effect->setOpacity(1.0);
  Place();
  raise();
  show();
  QTimer::singleShot(cEscHintShown, this, [this, Effect] {
    auto *Fade = new QPropertyAnimation(Effect, "opacity", this);
    Fade->setDuration(cEscHintFadeMs);
    Fade->setEndValue(0.0);
    connect(Fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    Fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

TAdmissionBanner::TAdmissionBanner(QWidget &Window, const QWidget &Surface) : QLabel(&Window), fSurface(Surface) {
  setObjectName(QStringLiteral("lblAdmission"));
  LookOverTheSurface(*this);
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::PlainText); // the name comes from the network
  setContentsMargins(12, 6, 12, 6);
}

void TAdmissionBanner::Place() {
  const QRect Surface = fSurface.geometry();
  setGeometry(Surface.left(), Surface.top(), Surface.width(), sizeHint().height());
  raise();
}

// Only the device's name and the code are shown: the presenter reads the code out or the
// device's user reads it off the screen.
void TAdmissionBanner::Show(const std::optional<TPendingCode> &Code) {
  if (!Code) {
    hide();
    return;
  }
  const QString Spaced = Code->Code.left(3) + QLatin1Char(' ') + Code->Code.mid(3);
  // The code first: a long name is cut, never the code.
  const QString Lead = QStringLiteral("Code %1 \u2014 enter it on ").arg(Spaced);
  const QFontMetrics Metrics(font());
  const int Room = fSurface.width() - Metrics.horizontalAdvance(Lead) - 40;
  setText(Lead + QStringLiteral("\u201c%1\u201d")
                     .arg(Metrics.elidedText(ShownDeviceName(Code->DeviceName), Qt::ElideMiddle, std::max(Room, 40))));
  Place();
  show();
}
