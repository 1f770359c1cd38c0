// The declarative description of a form: its objects, their classes, settings and events.
#pragma once

#include "Component.h"

#include <string>
#include <vector>

/// A setting of an object, applied in the order listed.
struct TFormSetting {
  std::string Name;
  TPropertyValue Value;
};

/// An event of an object bound to one of the form's published handlers by name.
struct TFormEvent {
  std::string Name;
  std::string Handler;
};

/// One object with the objects it holds. The root is the form itself; visual children
/// are placed inside the object that lists them, non-visual ones just belong to the form.
struct TFormObject {
  std::string Name;
  std::string ClassName;
  std::vector<TFormSetting> Settings{};
  std::vector<TFormEvent> Events{};
  std::vector<TFormObject> Children{};
};

using TFormDefinition = TFormObject;
