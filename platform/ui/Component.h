// TComponent: what a form definition can create, name, configure and bind events on.
#pragma once

#include "UiTypes.h"

#include <any>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

/// A malformed form definition: unknown class, setting, event or handler, or a value of the
/// wrong kind. It is a programming error, so it ends form creation.
class EFormError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A setting's value. Enumerations are written as their enumerator's name ("alTop").
using TPropertyValue = std::variant<bool, std::int64_t, std::string>;

/// A published handler: a std::function of the exact type of the event it is bound to.
using TPublishedHandler = std::any;

class TForm;

/// Anything a form owns and its definition lists. Subclasses accept the settings and events
/// they know and reject the rest with EFormError.
class TComponent : public TObject {
public:
  [[nodiscard]] const std::string &Name() const { return fName; }
  void SetName(std::string Value) { fName = std::move(Value); }

  /// The form that owns this component, once it is loaded; null before.
  [[nodiscard]] TForm *Owner() const { return fOwner; }
  void SetOwner(TForm *Value) { fOwner = Value; }

  virtual void SetProperty(std::string_view Name, const TPropertyValue &Value);
  virtual void SetEvent(std::string_view Name, const TPublishedHandler &Handler);

protected:
  [[noreturn]] void UnknownProperty(std::string_view Name) const;
  [[noreturn]] void UnknownEvent(std::string_view Name) const;

  /// Value as the given kind, or EFormError naming the setting.
  [[nodiscard]] static std::int64_t AsInteger(std::string_view Name, const TPropertyValue &Value);
  [[nodiscard]] static int AsInt(std::string_view Name, const TPropertyValue &Value);
  [[nodiscard]] static bool AsBoolean(std::string_view Name, const TPropertyValue &Value);
  [[nodiscard]] static const std::string &AsString(std::string_view Name, const TPropertyValue &Value);

  /// Stores Handler into Event when it has the event's exact type, else EFormError.
  template <class TEvent>
  void AssignEvent(TEvent &Event, std::string_view Name, const TPublishedHandler &Handler) const {
    if (const auto *Typed = std::any_cast<TEvent>(&Handler)) {
      Event = *Typed;
      return;
    }
    throw EFormError(fName + "." + std::string(Name) + ": the handler's parameters do not match the event");
  }

private:
  std::string fName;
  TForm *fOwner = nullptr;
};

/// The enumeration value written as Text, or EFormError.
TAlignLayout AlignFromName(std::string_view Text);
TFormBorderStyle BorderStyleFromName(std::string_view Text);
TWindowState WindowStateFromName(std::string_view Text);
