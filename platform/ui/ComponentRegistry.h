// The classes a form definition may name, each with the factory that makes one.
#pragma once

#include "Component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class TComponentRegistry {
public:
  using TFactory = std::function<std::unique_ptr<TComponent>()>;

  /// The UI layer's own classes: TPanel, TSpeedButton and TViewport3D.
  static TComponentRegistry Standard();

  /// Adds or replaces a class.
  void Register(std::string ClassName, TFactory Factory);
  template <class TClass> void Register(std::string ClassName) {
    Register(std::move(ClassName), [] { return std::make_unique<TClass>(); });
  }

  /// A new component of the class, or EFormError when the class is not registered.
  [[nodiscard]] std::unique_ptr<TComponent> Create(std::string_view ClassName) const;

private:
  std::map<std::string, TFactory, std::less<>> fFactories;
};
