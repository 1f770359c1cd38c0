// SPDX-License-Identifier: GPL-3.0-or-later
// TScopedEnvironment: environment variables set or unset for one scope, then put back.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TScopedEnvironment {
public:
  /// Each name with its value for the scope; nothing: unset.
  TScopedEnvironment(std::initializer_list<std::pair<const char *, std::optional<QByteArray>>> Values) {
    for (const auto &[Name, Value] : Values) {
      fSaved.emplace_back(Name, qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt);
      Set(Name, Value);
    }
  }
  ~TScopedEnvironment() {
    for (const auto &[Name, Value] : fSaved)
      Set(Name, Value);
  }
  TScopedEnvironment(const TScopedEnvironment &) = delete;
  TScopedEnvironment &operator=(const TScopedEnvironment &) = delete;

private:
  static void Set(const char *Name, const std::optional<QByteArray> &Value) {
    if (Value)
      qputenv(Name, *Value);
    else
      qunsetenv(Name);
  }
  std::vector<std::pair<const char *, std::optional<QByteArray>>> fSaved;
};
