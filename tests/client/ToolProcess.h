// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one of our command-line tools as a real process and captures what it says.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QTemporaryDir;

struct TToolResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

/// Runs Program with Arguments, waiting at most TimeoutMs; a timeout yields ExitCode -1.
TToolResult RunTool(const QString &Program, const QStringList &Arguments, int TimeoutMs = 30000);
/// The same in the environment Environment instead of this process's.
TToolResult RunTool(const QString &Program, const QStringList &Arguments, const QProcessEnvironment &Environment);

/// One way to call a tool that must fail, and what it must answer.
struct TToolCase {
  const char *Name;
  QStringList Arguments;
  int ExitCode;
  const char *Says; ///< a piece of its standard error
};

/// Writes Bytes to a file called Name in Dir; returns its path.
QString WriteTestFile(const QTemporaryDir &Dir, const char *Name, const std::vector<std::uint8_t> &Bytes);
