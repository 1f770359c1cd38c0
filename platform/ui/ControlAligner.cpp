// Placement of aligned children: top, then left, then client.
#include "ControlAligner.h"

#include "Control.h"

#include <QWidget>

// Gives each aligned child its place by cutting pieces off one free rectangle, so the order of the
// passes decides who gets the corners. Thickness comes from the control's current size, not from
// size hints. Qt reaches the items through the count, itemAt and takeAt overrides, and the layout
// owns each item until takeAt hands it over.
TControlAligner &TControlAligner::Of(QWidget &Parent) {
  if (auto *Existing = dynamic_cast<TControlAligner *>(Parent.layout()))
    return *Existing;
  return *new TControlAligner(Parent); // Parent owns its layout
}

TControlAligner::TControlAligner(QWidget &Parent) : QLayout(&Parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  // The window's size is the form's to set: the children never hold it back.
  setSizeConstraint(QLayout::SetNoConstraint);
}

TControlAligner::~TControlAligner() = default;

void TControlAligner::addItem(QLayoutItem *Item) { fItems.emplace_back(Item); }

int TControlAligner::count() const { return static_cast<int>(fItems.size()); }

// Null for an index out of range is part of QLayout's contract: callers step through the items
// until they get it.
QLayoutItem *TControlAligner::itemAt(int Index) const {
  return Index >= 0 && Index < count() ? fItems[static_cast<std::size_t>(Index)].get() : nullptr;
}

QLayoutItem *TControlAligner::takeAt(int Index) {
  if (Index < 0 || Index >= count())
    return nullptr;
  const auto Where = fItems.begin() + Index;
  // Released before the erase, which would otherwise delete the item the caller is about to
  // receive.
  QLayoutItem *Item = Where->release();
  fItems.erase(Where);
  return Item;
}

void TControlAligner::setGeometry(const QRect &Rect) {
  QLayout::setGeometry(Rect);
  // In an 800 by 600 parent, a top bar 40 high leaves 800 by 560 from y 40; a left panel 200 wide
  // then leaves 600 by 560 at (200, 40) for the client.
  QRect Free = Rect;
  const auto Place = [this, &Free](TAlignLayout Align) {
    for (const auto &Item : fItems) {
      auto *Control = dynamic_cast<TControl *>(Item->widget());
      if (Control == nullptr || Control->Align() != Align || Item->isEmpty())
        continue;
      switch (Align) {
      case TAlignLayout::alTop: {
        const int Height = Control->height();
        Control->setGeometry(Free.left(), Free.top(), Free.width(), Height);
        // setTop moves only the top edge and keeps the bottom, so the free height shrinks.
        Free.setTop(Free.top() + Height);
        break;
      }
      case TAlignLayout::alLeft: {
        const int Width = Control->width();
        Control->setGeometry(Free.left(), Free.top(), Width, Free.height());
        Free.setLeft(Free.left() + Width);
        break;
      }
      case TAlignLayout::alClient:
        // Free is not reduced here, so several client controls share one rectangle. The clamp
        // covers bars larger than the parent: 40 out of 30 leaves a height of -10, which becomes
        // 0.
        Control->setGeometry(Free.left(), Free.top(), std::max(Free.width(), 0),
                             std::max(Free.height(), 0));
        break;
      case TAlignLayout::alNone:
        break;
      }
    }
  };
  Place(TAlignLayout::alTop);
  Place(TAlignLayout::alLeft);
  Place(TAlignLayout::alClient);
}

QSize TControlAligner::sizeHint() const { return {0, 0}; }

QSize TControlAligner::minimumSize() const { return {0, 0}; }
