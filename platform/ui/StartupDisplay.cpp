// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StartupDisplay.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// A message handler is a plain function: what it holds has to be at file level. Only the
// main thread starts the application, and only while a TStartupMessages is alive.
const char *gNoDisplay = nullptr;
QStringList gHeld;
QtMessageHandler gPrevious = nullptr;

void Hold(QtMsgType Type, const QMessageLogContext &Context, const QString &Message) {
  if (Type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", gNoDisplay);
    std::_Exit(EXIT_FAILURE);
  }
  gHeld << qFormatLogMessage(Type, Context, Message);
}

} // namespace

bool HasDisplay(int Argc, char **Argv) {
  for (int Index = 1; Index < Argc; ++Index)
    if (QByteArray(Argv[Index]) == "-platform")
      return true;
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

TStartupMessages::TStartupMessages(const char *NoDisplay) {
  gNoDisplay = NoDisplay;
  gPrevious = qInstallMessageHandler(Hold);
}

TStartupMessages::~TStartupMessages() {
  qInstallMessageHandler(gPrevious);
  for (const QString &Message : std::exchange(gHeld, {}))
    std::fprintf(stderr, "%s\n", qPrintable(Message));
}
