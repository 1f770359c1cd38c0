// Settings and events common to every component, and the enumerations' written names.
#include "Component.h"

#include <array>
#include <limits>
#include <utility>

namespace {

// Turns what a form definition writes into typed C++ values, or throws an EFormError whose text
// names the bad entry. A component's SetProperty compares the name, converts the value with one of
// the As functions and passes a name it does not know to its base class, so the chain ends in the
// versions here, which throw. Enumerations take two steps: AsString yields the written name, then
// FromName looks it up, case-sensitively, in a small constexpr table.
template <class TEnum, std::size_t N>
TEnum FromName(std::string_view Kind, std::string_view Text,
               const std::array<std::pair<std::string_view, TEnum>, N> &Names) {
  for (const auto &[Name, Value] : Names)
    if (Name == Text)
      return Value;
  throw EFormError("unknown " + std::string(Kind) + " \"" + std::string(Text) + "\"");
}

} // namespace

void TComponent::SetProperty(std::string_view Name, const TPropertyValue &) { UnknownProperty(Name); }

void TComponent::SetEvent(std::string_view Name, const TPublishedHandler &) { UnknownEvent(Name); }

// The message starts with the component's own name, so SetName must come before the first setting;
// TForm keeps that order for itself and its components.
void TComponent::UnknownProperty(std::string_view Name) const {
  throw EFormError(fName + ": no setting \"" + std::string(Name) + "\"");
}

void TComponent::UnknownEvent(std::string_view Name) const {
  throw EFormError(fName + ": no event \"" + std::string(Name) + "\"");
}

// The variant is tested for the kind it holds and nothing is converted: true is refused here, not
// read as 1.
std::int64_t TComponent::AsInteger(std::string_view Name, const TPropertyValue &Value) {
  if (const auto *Integer = std::get_if<std::int64_t>(&Value))
    return *Integer;
  throw EFormError(std::string(Name) + " takes a whole number");
}

int TComponent::AsInt(std::string_view Name, const TPropertyValue &Value) {
  const auto Integer = AsInteger(Name, Value);
  // The comparison is made in 64 bits, before narrowing. With a 32-bit int, 3000000000 throws
  // here, while the cast alone would turn it into -1294967296.
  if (Integer < std::numeric_limits<int>::min() || Integer > std::numeric_limits<int>::max())
    throw EFormError(std::string(Name) + " is out of range");
  return static_cast<int>(Integer);
}

bool TComponent::AsBoolean(std::string_view Name, const TPropertyValue &Value) {
  if (const auto *Boolean = std::get_if<bool>(&Value))
    return *Boolean;
  throw EFormError(std::string(Name) + " takes true or false");
}

// The result refers into Value, so it must not be kept longer than Value lives unchanged.
const std::string &TComponent::AsString(std::string_view Name, const TPropertyValue &Value) {
  if (const auto *Text = std::get_if<std::string>(&Value))
    return *Text;
  throw EFormError(std::string(Name) + " takes a text");
}

TAlignLayout AlignFromName(std::string_view Text) {
  // The array's count must match its rows. One too few does not compile, and one too many adds an
  // empty name that an empty Text would match.
  static constexpr std::array<std::pair<std::string_view, TAlignLayout>, 4> cNames{{
      {"alNone", TAlignLayout::alNone},
      {"alTop", TAlignLayout::alTop},
      {"alLeft", TAlignLayout::alLeft},
      {"alClient", TAlignLayout::alClient},
  }};
  return FromName("Align", Text, cNames);
}

TFormBorderStyle BorderStyleFromName(std::string_view Text) {
  static constexpr std::array<std::pair<std::string_view, TFormBorderStyle>, 2> cNames{{
      {"bsNone", TFormBorderStyle::bsNone},
      {"bsSizeable", TFormBorderStyle::bsSizeable},
  }};
  return FromName("BorderStyle", Text, cNames);
}

TWindowState WindowStateFromName(std::string_view Text) {
  static constexpr std::array<std::pair<std::string_view, TWindowState>, 2> cNames{{
      {"wsNormal", TWindowState::wsNormal},
      {"wsMaximized", TWindowState::wsMaximized},
  }};
  return FromName("WindowState", Text, cNames);
}
