// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolProcess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

namespace {

TToolResult Run(const QString &Program, const QStringList &Arguments, int TimeoutMs, const QProcessEnvironment &Environment) {
  QProcess Process;
  Process.setProcessEnvironment(Environment);
  Process.start(Program, Arguments);
  TToolResult Result;
  // Also false when the program could not be started. Either way the result keeps ExitCode -1 and
  // empty texts, even if something was printed before the timeout.
  if (!Process.waitForFinished(TimeoutMs)) {
    Process.kill();
    // Gives the killed process up to a second to end before Process is destroyed.
    Process.waitForFinished(1000);
    return Result;
  }
  // After a crash exitCode means nothing, so -1 stands in; unlike a timeout, a crash still returns
  // its output.
  Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  Result.Out = Process.readAllStandardOutput().toStdString();
  Result.Err = Process.readAllStandardError().toStdString();
  return Result;
}

} // namespace

TToolResult RunTool(const QString &Program, const QStringList &Arguments, int TimeoutMs) {
  return Run(Program, Arguments, TimeoutMs, QProcessEnvironment::systemEnvironment());
}

TToolResult RunTool(const QString &Program, const QStringList &Arguments, const QProcessEnvironment &Environment) {
  return Run(Program, Arguments, 30000, Environment);
}

QString WriteTestFile(const QTemporaryDir &Dir, const char *Name, const std::vector<std::uint8_t> &Bytes) {
  const QString File = Dir.filePath(Name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the caller gets the path.
  std::ofstream(File.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return File;
}
