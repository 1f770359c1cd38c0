// Class lookup for form definitions, and the UI layer's standard classes.
#include "ComponentRegistry.h"

#include "Panel.h"
#include "SpeedButton.h"
#include "Viewport3D.h"

// Maps class names to factories, so a form definition can create components by name alone.
// Standard returns a registry by value, which its caller can extend through Register.
TComponentRegistry TComponentRegistry::Standard() {
  TComponentRegistry Registry;
  Registry.Register<TPanel>("TPanel");
  Registry.Register<TSpeedButton>("TSpeedButton");
  Registry.Register<TViewport3D>("TViewport3D");
  return Registry;
}

void TComponentRegistry::Register(std::string ClassName, TFactory Factory) {
  fFactories.insert_or_assign(std::move(ClassName), std::move(Factory));
}

std::unique_ptr<TComponent> TComponentRegistry::Create(std::string_view ClassName) const {
  // The map's std::less<> comparison lets a string_view be searched for without building a string.
  const auto Found = fFactories.find(ClassName);
  if (Found == fFactories.end())
    throw EFormError("unknown class \"" + std::string(ClassName) + "\"");
  return Found->second();
}
