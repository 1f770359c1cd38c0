// Settings and placement common to every visual component.
#include "Control.h"

#include "ControlAligner.h"

// Holds a visual component's size, visibility and alignment, and tells the parent's layout when
// the size or alignment changes. SetParentControl enters the control in its parent's
// TControlAligner, which later reads Align, width and height back from it.
TControl::TControl() = default;

TControl::~TControl() = default;

void TControl::SetParentControl(QWidget &Parent) {
  setParent(&Parent);
  TControlAligner::Of(Parent).addWidget(this);
}

void TControl::SetAlign(TAlignLayout Value) {
  fAlign = Value;
  Realign();
}

void TControl::SetVisible(bool Value) { setVisible(Value); } // Qt re-lays the parent out

void TControl::SetWidth(int Value) {
  resize(Value, height());
  Realign();
}

void TControl::SetHeight(int Value) {
  resize(width(), Value);
  Realign();
}

// Invalidating makes Qt run the layout again later. A control with no parent yet just keeps its
// values for the first layout.
void TControl::Realign() {
  if (QWidget *Parent = parentWidget(); Parent != nullptr && Parent->layout() != nullptr)
    Parent->layout()->invalidate();
}

void TControl::SetProperty(std::string_view Name, const TPropertyValue &Value) {
  if (Name == "Align")
    SetAlign(AlignFromName(AsString(Name, Value)));
  else if (Name == "Visible")
    SetVisible(AsBoolean(Name, Value));
  else if (Name == "Width")
    SetWidth(AsInt(Name, Value));
  else if (Name == "Height")
    SetHeight(AsInt(Name, Value));
  else if (Name == "TabOrder")
    SetTabOrder(AsInt(Name, Value));
  else
    TComponent::SetProperty(Name, Value);
}
