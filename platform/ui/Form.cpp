// Loading a form from its definition, its window bounds, border and state, and its keys.
#include "Form.h"

#include "Control.h"
#include "HandlerErrors.h"
#include "VirtualKeys.h"

#include <QKeyEvent>

// Builds a form from its definition and takes it down again in order. CreateForm runs the
// constructor, then Load, then DoCreate. Load configures the form itself, creates its components
// depth first, and fills the published component fields last, when every name exists. Handlers
// must be published in the constructor, since Configure looks them up while loading. At the end
// the deleter raises OnDestroy before the delete, while the derived class is still intact.
void TFormDestroyer::operator()(TForm *Form) const noexcept {
  if (Form == nullptr)
    return;
  Form->DoDestroy();
  delete Form;
}

TForm::TForm(const TFormDefinition &Definition, const TComponentRegistry &Classes)
    : fDefinition(Definition), fClasses(Classes) {}

TForm::~TForm() {
  // Children before the controls that hold them, so Qt never deletes one a second time.
  while (!fComponents.empty())
    fComponents.pop_back();
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string &Value) { setWindowTitle(QString::fromStdString(Value)); }

// setGeometry places the client area, which is what Left and Top read back; QWidget's move would
// place the frame instead.
void TForm::SetLeft(int Value) { setGeometry(Value, Top(), Width(), Height()); }

void TForm::SetTop(int Value) { setGeometry(Left(), Value, Width(), Height()); }

void TForm::SetWidth(int Value) { resize(Value, Height()); }

void TForm::SetHeight(int Value) { resize(Width(), Value); }

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == fBorderStyle)
    return;
  fBorderStyle = Value;
  // Read before the flag changes, because changing it hides the window and the answer would be
  // lost.
  const bool WasShown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, Value == TFormBorderStyle::bsNone); // hides the window
  // The border decides what wsMaximized means, so the state is worked out again: going from
  // bsSizeable to bsNone turns a maximized window into a full-screen one.
  ApplyWindowState();
  if (WasShown)
    show();
}

void TForm::SetWindowState(TWindowState Value) {
  fWindowState = Value;
  ApplyWindowState();
}

void TForm::ApplyWindowState() {
  Qt::WindowStates Wanted = Qt::WindowNoState;
  if (fWindowState == TWindowState::wsMaximized)
    Wanted = fBorderStyle == TFormBorderStyle::bsNone ? Qt::WindowFullScreen : Qt::WindowMaximized;
  if (windowState() != Wanted)
    setWindowState(Wanted);
}

// The form itself is not in fComponents, so its own name gives null.
TComponent *TForm::FindComponent(std::string_view Name) const {
  for (const auto &Component : fComponents)
    if (Component->Name() == Name)
      return Component.get();
  return nullptr;
}

void TForm::SetProperty(std::string_view Name, const TPropertyValue &Value) {
  if (Name == "Caption")
    SetCaption(AsString(Name, Value));
  else if (Name == "Left")
    SetLeft(AsInt(Name, Value));
  else if (Name == "Top")
    SetTop(AsInt(Name, Value));
  else if (Name == "Width" || Name == "ClientWidth")
    SetWidth(AsInt(Name, Value));
  else if (Name == "Height" || Name == "ClientHeight")
    SetHeight(AsInt(Name, Value));
  else if (Name == "BorderStyle")
    SetBorderStyle(BorderStyleFromName(AsString(Name, Value)));
  else if (Name == "WindowState")
    SetWindowState(WindowStateFromName(AsString(Name, Value)));
  else
    TComponent::SetProperty(Name, Value);
}

// AssignEvent wants the exact std::function type, and PublishHandler builds that from the method's
// parameter list. A method taking a value where the event passes a reference is therefore refused.
void TForm::SetEvent(std::string_view Name, const TPublishedHandler &Handler) {
  if (Name == "OnCreate")
    AssignEvent(OnCreate, Name, Handler);
  else if (Name == "OnDestroy")
    AssignEvent(OnDestroy, Name, Handler);
  else if (Name == "OnKeyDown")
    AssignEvent(OnKeyDown, Name, Handler);
  else
    TComponent::SetEvent(Name, Handler);
}

void TForm::Load() {
  SetName(fDefinition.Name);
  Configure(*this, fDefinition);
  LoadChildren(fDefinition, *this);
  // Bind returns false when the component is not of the field's class, so a wrong class ends
  // loading just as a missing name does.
  for (const auto &[Name, Bind] : fComponentFields) {
    TComponent *Component = FindComponent(Name);
    if (Component == nullptr || !Bind(*Component))
      throw EFormError(fDefinition.Name + ": no component \"" + Name + "\" of the field's class");
  }
}

void TForm::LoadChildren(const TFormObject &Parent, QWidget &ParentWidget) {
  for (const auto &Object : Parent.Children) {
    // Names are unique across the whole form, not per parent, because FindComponent searches one
    // flat list. The form's own name needs its separate test as it is not in that list.
    if (Object.Name.empty() || Object.Name == fDefinition.Name || FindComponent(Object.Name))
      throw EFormError(fDefinition.Name + ": missing or repeated name \"" + Object.Name + "\"");
    auto Created = fClasses.Create(Object.ClassName);
    TComponent &Component = *Created;
    // Taken before the move below empties Created. The pointer and the reference stay valid when
    // the vector grows, since only the unique_ptrs move, not the components.
    auto *Control = dynamic_cast<TControl *>(Created.get());
    // Stored before its children are created, so a holder always precedes what it holds and the
    // destructor, working from the back, reaches the children first.
    fComponents.push_back(std::move(Created));
    Component.SetName(Object.Name);
    Component.SetOwner(this);
    // The parent comes before the settings: a Visible of true on a widget without a parent would
    // open it as a window of its own.
    if (Control != nullptr)
      Control->SetParentControl(ParentWidget);
    Configure(Component, Object);
    if (!Object.Children.empty()) {
      if (Control == nullptr)
        throw EFormError(Object.Name + " is not a control, so it cannot hold others");
      LoadChildren(Object, *Control);
    }
  }
}

void TForm::Configure(TComponent &Component, const TFormObject &Object) {
  for (const auto &Setting : Object.Settings)
    Component.SetProperty(Setting.Name, Setting.Value);
  for (const auto &Event : Object.Events) {
    // Handlers come from the form's own table, also for events of its components.
    const auto Handler = fHandlers.find(Event.Handler);
    if (Handler == fHandlers.end())
      throw EFormError(Object.Name + "." + Event.Name + ": no published handler \"" +
                       Event.Handler + "\"");
    Component.SetEvent(Event.Name, Handler->second);
  }
}

void TForm::DoCreate() { CallEvent(OnCreate, *this, "OnCreate", *this); }

void TForm::DoDestroy() {
  if (fDestroyRaised)
    return;
  // Set before the call, so a handler that leads back here does not raise the event again.
  fDestroyRaised = true;
  CallEvent(OnDestroy, *this, "OnDestroy", *this);
}

void TForm::keyPressEvent(QKeyEvent *Event) {
  TVirtualKey Key = VirtualKeyFromQt(Event->key(), Event->modifiers());
  const QString Text = Event->text();
  // A key that types nothing, such as an arrow, has an empty text and gives a zero character.
  char16_t KeyChar = Text.isEmpty() ? u'\0' : Text.front().unicode();
  CallEvent(OnKeyDown, *this, "OnKeyDown", *this, Key, KeyChar, ShiftStateFromQt(Event->modifiers()));
  // Tested after OnKeyDown has run: with both at zero the event is accepted and ends here,
  // otherwise it gets QWidget's default handling.
  if (Key == 0 && KeyChar == u'\0')
    Event->accept();
  else
    QWidget::keyPressEvent(Event);
}
