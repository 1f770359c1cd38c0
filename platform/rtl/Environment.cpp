// SPDX-License-Identifier: GPL-3.0-or-later
#include "Environment.h"

#include <array>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

// Asks the system for environment variables, the host name and the open-file limit, answering
// failure with an empty string or 0 instead of an exception.
std::string GetEnvironmentVariable(const std::string &Name) {
  const char *Value = std::getenv(Name.c_str());
  return Value ? std::string(Value) : std::string();
}

std::string GetHostName() {
  std::array<char, 256> Buffer{};
  // The byte held back stays zero, so a name that fills the rest is still terminated.
  if (gethostname(Buffer.data(), Buffer.size() - 1) != 0)
    return {};
  return std::string(Buffer.data());
}

std::string ComputerName() {
  std::string Name = GetEnvironmentVariable("COMPUTERNAME");
  // A variable set to an empty string counts as unset.
  return Name.empty() ? GetHostName() : Name;
}

std::uint64_t RaiseFileLimit() {
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0)
    return 0;
  if (Limit.rlim_cur < Limit.rlim_max) {
    // Changed in a copy, so a refused raise still reports the old limit.
    rlimit Raised = Limit;
    Raised.rlim_cur = Limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &Raised) == 0)
      Limit = Raised;
  }
  return Limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(Limit.rlim_cur);
}
