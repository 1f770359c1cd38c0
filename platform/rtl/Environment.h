// SPDX-License-Identifier: GPL-3.0-or-later
// Access to the process environment and the host's identity, and the process's file limit.
#pragma once

#include <cstdint>
#include <string>

/// The value of the environment variable Name, or an empty string when it is not set.
[[nodiscard]] std::string GetEnvironmentVariable(const std::string &Name);

/// The host's name as the operating system reports it, or an empty string.
[[nodiscard]] std::string GetHostName();

/// The name this computer is known by to the devices: "COMPUTERNAME" when it is set, else the
/// host's name (on Linux the variable is normally unset, and an empty name tells nothing).
[[nodiscard]] std::string ComputerName();

/// Raises the process's soft limit of open files to its hard limit (the common soft limit of
/// 1,024 is far below what the system allows), so that connections held at their caps never
/// exhaust the files the program needs. Returns the soft limit now in force, 0 if unknown.
std::uint64_t RaiseFileLimit();
