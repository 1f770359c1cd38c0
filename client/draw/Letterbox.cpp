// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letterbox.h"

#include <QPalette>

#include <cmath>

// Keeps one content widget at a set aspect inside a dark grey widget: a resize and a new aspect
// both go through Place, which works out the content's geometry afresh from the current size and
// aspect.
TLetterbox::TLetterbox(QWidget *Content, QWidget *Parent) : QWidget(Parent), fContent(Content) {
  fContent->setParent(this);
  QPalette Bars = palette();
  Bars.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  setPalette(Bars);
  setAutoFillBackground(true);
  setMinimumSize(Content->minimumSize());
}

QRect TLetterbox::Fit(QSize Size, std::optional<double> Aspect) {
  // Written as !(x > 0) so that NaN fills the letterbox too; an empty size must leave here, as its
  // height is a divisor below.
  if (!Aspect || !(*Aspect > 0) || Size.isEmpty())
    return QRect(QPoint(0, 0), Size);
  const double Wide = static_cast<double>(Size.width()) / Size.height();
  QSize Inner = Size;
  // 800 x 600 at 16:9: 1.33 is not above 1.78, so the width stays, the height becomes 450 and the
  // top 75.
  if (Wide > *Aspect)
    Inner.setWidth(std::max(1, static_cast<int>(std::lround(Size.height() * *Aspect))));
  else
    Inner.setHeight(std::max(1, static_cast<int>(std::lround(Size.width() / *Aspect))));
  return QRect(QPoint((Size.width() - Inner.width()) / 2, (Size.height() - Inner.height()) / 2), Inner);
}

void TLetterbox::SetAspect(std::optional<double> Aspect) {
  fAspect = Aspect;
  Place();
}

void TLetterbox::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  Place();
}

void TLetterbox::Place() { fContent->setGeometry(Fit(size(), fAspect)); }
