// TControl: a visual component, a Qt widget placed in its parent by its Align.
#pragma once

#include "Component.h"

#include <QWidget>

/// Width and Height are the control's own size in logical pixels; an edge-aligned control
/// keeps the one across its edge (a top bar its height) and stretches the other.
class TControl : public QWidget, public TComponent {
public:
  TControl();
  ~TControl() override;

  /// Makes Parent the control's parent widget and places it by its Align from then on.
  void SetParentControl(QWidget &Parent);

  [[nodiscard]] TAlignLayout Align() const { return fAlign; }
  void SetAlign(TAlignLayout Value);
  /// Whether the control is meant to show; false hides it and gives its room to the others.
  [[nodiscard]] bool Visible() const { return !isHidden(); }
  void SetVisible(bool Value);
  [[nodiscard]] int Width() const { return width(); }
  void SetWidth(int Value);
  [[nodiscard]] int Height() const { return height(); }
  void SetHeight(int Value);
  [[nodiscard]] int TabOrder() const { return fTabOrder; }
  void SetTabOrder(int Value) { fTabOrder = Value; }

  void SetProperty(std::string_view Name, const TPropertyValue &Value) override;

private:
  void Realign();

  TAlignLayout fAlign = TAlignLayout::alNone;
  int fTabOrder = -1;
};
