// SPDX-License-Identifier: GPL-3.0-or-later
// Read-only access to the process environment and the host's identity.
#pragma once

#include <string>

/// The value of the environment variable Name, or an empty string when it is not set.
[[nodiscard]] std::string GetEnvironmentVariable(const std::string &Name);

/// The host's name as the operating system reports it, or an empty string.
[[nodiscard]] std::string GetHostName();
