// SPDX-License-Identifier: GPL-3.0-or-later
#include "Environment.h"

#include <array>
#include <cstdlib>
#include <unistd.h>

std::string GetEnvironmentVariable(const std::string &Name) {
  const char *Value = std::getenv(Name.c_str());
  return Value ? std::string(Value) : std::string();
}

std::string GetHostName() {
  std::array<char, 256> Buffer{};
  if (gethostname(Buffer.data(), Buffer.size() - 1) != 0)
    return {};
  return std::string(Buffer.data());
}
