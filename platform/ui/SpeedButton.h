// TSpeedButton: a flat button that never takes the keyboard focus.
#pragma once

#include "Control.h"

#include <string>

class QToolButton;

/// Keys therefore always reach the form, whatever was clicked last.
class TSpeedButton final : public TControl {
public:
  TSpeedButton();
  ~TSpeedButton() override;

  [[nodiscard]] std::string Text() const;
  void SetText(const std::string &Value);

  TNotifyEvent OnClick;

  void SetProperty(std::string_view Name, const TPropertyValue &Value) override;
  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override;

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  QToolButton *fButton; // owned by this widget as its Qt child
};
