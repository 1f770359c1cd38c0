// The panel paints the style's window colour with a dividing line along its bottom edge.
#include "Panel.h"

#include <QPaintEvent>
#include <QPainter>

TPanel::TPanel() { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPanel::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  Painter.fillRect(Event->rect(), palette().window());
  Painter.setPen(palette().mid().color());
  Painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
