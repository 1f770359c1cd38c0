// The speed button is a Qt tool button filling the control.
#include "SpeedButton.h"

#include "HandlerErrors.h"

#include <QResizeEvent>
#include <QToolButton>

// Wraps a child QToolButton that covers the control and passes its clicks on to OnClick. Text and
// OnClick can also be set by name; other names go to TControl. Neither widget accepts focus, so a
// click leaves it where it was.
TSpeedButton::TSpeedButton() : fButton(new QToolButton(this)) {
  fButton->setAutoRaise(true);
  fButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  fButton->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::NoFocus);
  // OnClick is read at each click, so a handler assigned later is still called.
  QObject::connect(fButton, &QToolButton::clicked, fButton,
                   [this] { CallEvent(OnClick, *this, "OnClick", *this); });
}

TSpeedButton::~TSpeedButton() = default;

std::string TSpeedButton::Text() const { return fButton->text().toStdString(); }

void TSpeedButton::SetText(const std::string &Value) {
  fButton->setText(QString::fromStdString(Value));
}

void TSpeedButton::SetProperty(std::string_view Name, const TPropertyValue &Value) {
  if (Name == "Text")
    SetText(AsString(Name, Value));
  else
    TControl::SetProperty(Name, Value);
}

void TSpeedButton::SetEvent(std::string_view Name, const TPublishedHandler &Handler) {
  if (Name == "OnClick")
    AssignEvent(OnClick, Name, Handler);
  else
    TControl::SetEvent(Name, Handler);
}

// No layout manages the button, so it follows the control's size here.
void TSpeedButton::resizeEvent(QResizeEvent *Event) { fButton->setGeometry(QRect(QPoint(), Event->size())); }
