// Runs one of our command-line tools as a real process and captures what it says.
#pragma once

#include <QStringList>

#include <string>

struct TToolResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

/// Runs Program with Arguments, waiting at most TimeoutMs; a timeout yields ExitCode -1.
TToolResult RunTool(const QString &Program, const QStringList &Arguments, int TimeoutMs = 30000);
