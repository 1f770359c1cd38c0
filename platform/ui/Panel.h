// TPanel: a plain bar or box that holds other controls.
#pragma once

#include "Control.h"

class TPanel final : public TControl {
public:
  TPanel();

protected:
  void paintEvent(QPaintEvent *Event) override;
};
