// TForm: a top-level window made from a form definition, with its bounds, border and state.
#pragma once

#include "Component.h"
#include "ComponentRegistry.h"
#include "FormDefinition.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TForm;

/// Raises the form's OnDestroy, then deletes it, so handlers run while the form is whole.
struct TFormDestroyer {
  void operator()(TForm *Form) const noexcept;
};
template <class TFormClass> using TFormPtr = std::unique_ptr<TFormClass, TFormDestroyer>;

/// Makes a form: constructs it (its constructor publishes its handlers and component
/// fields), creates and configures the components of its definition, binds their events,
/// fills its component fields, then raises OnCreate. EFormError for a broken definition.
template <class TFormClass, class... TArgs> TFormPtr<TFormClass> CreateForm(TArgs &&...Args);

/// Left, Top, Width and Height are the client area's rectangle on the desktop, frame
/// excluded: the frame belongs to the window manager, which may not have drawn it yet, so
/// only the client rectangle reads back exactly what was written. ClientWidth and
/// ClientHeight are therefore the same as Width and Height.
///
/// The form owns its components and destroys them, last created first, before its own
/// window goes. Keys reach OnKeyDown whichever control was clicked, as no standard control
/// takes the focus.
class TForm : public QWidget, public TComponent {
public:
  /// Definition and Classes must outlive the form.
  TForm(const TFormDefinition &Definition, const TComponentRegistry &Classes);
  ~TForm() override;

  [[nodiscard]] std::string Caption() const;
  void SetCaption(const std::string &Value);

  [[nodiscard]] int Left() const { return geometry().x(); }
  void SetLeft(int Value);
  [[nodiscard]] int Top() const { return geometry().y(); }
  void SetTop(int Value);
  [[nodiscard]] int Width() const { return geometry().width(); }
  void SetWidth(int Value);
  [[nodiscard]] int Height() const { return geometry().height(); }
  void SetHeight(int Value);
  [[nodiscard]] int ClientWidth() const { return Width(); }
  void SetClientWidth(int Value) { SetWidth(Value); }
  [[nodiscard]] int ClientHeight() const { return Height(); }
  void SetClientHeight(int Value) { SetHeight(Value); }

  [[nodiscard]] TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  /// Takes effect at once, also on a shown window (which the window system then redraws).
  void SetBorderStyle(TFormBorderStyle Value);
  [[nodiscard]] TWindowState WindowState() const { return fWindowState; }
  /// wsMaximized is full screen on the window's screen when the border is bsNone.
  void SetWindowState(TWindowState Value);

  /// The component of that name among those the definition made, or null.
  [[nodiscard]] TComponent *FindComponent(std::string_view Name) const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TKeyEvent OnKeyDown;

  void SetProperty(std::string_view Name, const TPropertyValue &Value) override;
  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override;

protected:
  /// Makes Method available to the definition's events under Name.
  template <class TSelf, class... TArgs>
  void PublishHandler(std::string Name, void (TSelf::*Method)(TArgs...)) {
    auto *Self = static_cast<TSelf *>(this);
    fHandlers.insert_or_assign(std::move(Name), std::function<void(TArgs...)>(
        [Self, Method](TArgs... Args) { (Self->*Method)(std::forward<TArgs>(Args)...); }));
  }
  /// Field is set to the definition's component of that name, which must be a TClass.
  template <class TClass> void PublishComponent(std::string Name, TClass *&Field) {
    fComponentFields.emplace_back(std::move(Name), [&Field](TComponent &Component) {
      Field = dynamic_cast<TClass *>(&Component);
      return Field != nullptr;
    });
  }

  void keyPressEvent(QKeyEvent *Event) override;

private:
  template <class TFormClass, class... TArgs> friend TFormPtr<TFormClass> CreateForm(TArgs &&...);
  friend struct TFormDestroyer;

  void Load();
  void LoadChildren(const TFormObject &Parent, QWidget &ParentWidget);
  void Configure(TComponent &Component, const TFormObject &Object);
  void DoCreate();
  void DoDestroy();
  void ApplyWindowState();

  const TFormDefinition &fDefinition;
  const TComponentRegistry &fClasses;
  std::map<std::string, TPublishedHandler, std::less<>> fHandlers;
  std::vector<std::pair<std::string, std::function<bool(TComponent &)>>> fComponentFields;
  std::vector<std::unique_ptr<TComponent>> fComponents; // in creation order
  TFormBorderStyle fBorderStyle = TFormBorderStyle::bsSizeable;
  TWindowState fWindowState = TWindowState::wsNormal;
  bool fDestroyRaised = false;
};

template <class TFormClass, class... TArgs> TFormPtr<TFormClass> CreateForm(TArgs &&...Args) {
  TFormPtr<TFormClass> Form(new TFormClass(std::forward<TArgs>(Args)...));
  TForm &Base = *Form;
  Base.Load();
  Base.DoCreate();
  return Form;
}
