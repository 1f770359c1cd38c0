// SPDX-License-Identifier: GPL-3.0-or-later
// TolvaneDesktop: reads its command line, starts Qt with the main window and runs it until
// the window closes.
#include "formMain.h"
#include "ui/GuardedApplication.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const char *const cNoDisplay =
    "TolvaneDesktop: no display to show the window on; run it in a desktop session, or on a "
    "virtual screen: xvfb-run -a TolvaneDesktop";

/// --help and --version are answered here, before Qt needs a display (the manual page is
/// made from --help at build time). Returns the exit status when the program should stop.
std::optional<int> HandleCommandLine(int argc, char **argv) {
  QStringList Arguments;
  for (int Index = 0; Index < argc; ++Index)
    Arguments << QString::fromLocal8Bit(argv[Index]);
  QCommandLineParser Parser;
  Parser.setApplicationDescription(QStringLiteral(
      "Shows on this computer's screen what drawing clients on the local network draw. It joins "
      "the group \"Tolvane\", answers discovery on UDP port 47800 and takes clients on TCP port 47801."));
  const QCommandLineOption Help = Parser.addHelpOption();
  const QCommandLineOption Version = Parser.addVersionOption();
  // Qt's own options (-platform, -display, ...) are left to QApplication.
  Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  Parser.parse(Arguments);
  if (Parser.isSet(Help)) {
    std::fputs(qPrintable(Parser.helpText()), stdout);
    return EXIT_SUCCESS;
  }
  if (Parser.isSet(Version)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return EXIT_SUCCESS;
  }
  return std::nullopt;
}

/// Whether Qt will find a display: a platform was named, or an X or Wayland display is set.
bool HasDisplay(int argc, char **argv) {
  for (int Index = 1; Index < argc; ++Index)
    if (QByteArray(argv[Index]) == "-platform")
      return true;
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

/// While Qt starts, a display it cannot open ends in a fatal message about reinstalling:
/// say in one line what is wrong instead.
void StartupMessages(QtMsgType Type, const QMessageLogContext &, const QString &Message) {
  if (Type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", cNoDisplay);
    std::_Exit(EXIT_FAILURE);
  }
  if (Type != QtDebugMsg && Type != QtInfoMsg && !Message.contains(QLatin1String("could not connect to display")))
    std::fprintf(stderr, "%s\n", qPrintable(Message));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("TolvaneDesktop"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
  if (const auto Status = HandleCommandLine(argc, argv))
    return *Status;
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr, "%s\n", cNoDisplay);
    return EXIT_FAILURE;
  }

  const QtMessageHandler Previous = qInstallMessageHandler(StartupMessages);
  TGuardedApplication Application(argc, argv);
  qInstallMessageHandler(Previous);
  // The app id the window system matches with the installed desktop entry (dock icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvane.Desktop"));

  TfrmMain frmMain;
  frmMain.show();
  return TGuardedApplication::exec();
}
