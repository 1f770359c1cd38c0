// SPDX-License-Identifier: GPL-3.0-or-later
// The hint and the banner over the drawing surface: white on a translucent dark plate,
// readable on any drawing, and never in the way of a click.
#include "SurfaceLabels.h"

#include "DeviceName.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>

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
  setAttribute(Qt::WA_TransparentForMouseEvents, false); // its Dismiss buttons take clicks
  setAlignment(Qt::AlignLeft | Qt::AlignTop); // a list, each line's button at its right
  setTextFormat(Qt::PlainText); // the names come from the network
  setContentsMargins(12, 6, 12, 6);
}

void TAdmissionBanner::Place() {
  const QRect Surface = fSurface.geometry();
  setGeometry(Surface.left(), Surface.top(), Surface.width(), sizeHint().height());
  raise();
}

void TAdmissionBanner::resizeEvent(QResizeEvent *Event) {
  QLabel::resizeEvent(Event);
  PlaceButtons();
}

// Each button on its line's right end.
void TAdmissionBanner::PlaceButtons() {
  const int Line = fontMetrics().lineSpacing();
  for (std::size_t Index = 0; Index < fDismiss.size(); ++Index) {
    QToolButton &Button = *fDismiss[Index];
    const QSize Size = Button.sizeHint().boundedTo(QSize(width() / 4, Line));
    Button.setGeometry(width() - Size.width() - 8, contentsMargins().top() + static_cast<int>(Index) * Line, Size.width(),
                       Line);
  }
}

// Only the devices' names and the codes are shown: the presenter reads a code out or the
// device's user reads it off the screen.
void TAdmissionBanner::Show(const std::vector<TPendingCode> &Codes) {
  for (QToolButton *Button : fDismiss)
    Button->deleteLater();
  fDismiss.clear();
  if (Codes.empty()) {
    hide();
    return;
  }
  const QFontMetrics Metrics(font());
  QStringList Lines;
  for (const TPendingCode &Code : Codes) {
    if (Lines.size() == static_cast<qsizetype>(cMaxLines))
      break;
    auto *Dismiss = new QToolButton(this);
    Dismiss->setText(QStringLiteral("\u00d7")); // a cross: the line needs the room for the name
    Dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    Dismiss->setToolTip(QStringLiteral("Dismiss: take this request off the screen; the device must ask again"));
    Dismiss->setCursor(Qt::PointingHandCursor);
    Dismiss->setFocusPolicy(Qt::NoFocus);
    Dismiss->setFont(QApplication::font()); // not the banner's large one: the names need the room
    connect(Dismiss, &QToolButton::clicked, this, [this, Id = Code.DeviceId] { emit Dismissed(Id); });
    Dismiss->show();
    const QString Spaced = Code.Code.left(3) + QLatin1Char(' ') + Code.Code.mid(3);
    // The code first: a long name is cut, never the code.
    const QString Lead = QStringLiteral("Code %1 \u2014 enter it on ").arg(Spaced);
    const int Room = fSurface.width() - Metrics.horizontalAdvance(Lead) - 20 - Dismiss->sizeHint().width();
    Lines << Lead + QStringLiteral("\u201c%1\u201d")
                        .arg(Metrics.elidedText(ShownDeviceName(Code.DeviceName), Qt::ElideMiddle, std::max(Room, 40)));
    fDismiss.push_back(Dismiss);
  }
  if (Codes.size() > cMaxLines)
    Lines << QStringLiteral("and %1 more waiting").arg(Codes.size() - cMaxLines);
  setText(Lines.join(QLatin1Char('\n')));
  Place();
  PlaceButtons();
  show();
}
