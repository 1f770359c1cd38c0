#include "ToolProcess.h"

#include <QProcess>

TToolResult RunTool(const QString &Program, const QStringList &Arguments, int TimeoutMs) {
  QProcess Process;
  Process.start(Program, Arguments);
  TToolResult Result;
  if (!Process.waitForFinished(TimeoutMs)) {
    Process.kill();
    Process.waitForFinished(1000);
    return Result;
  }
  Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  Result.Out = Process.readAllStandardOutput().toStdString();
  Result.Err = Process.readAllStandardError().toStdString();
  return Result;
}
