// SPDX-License-Identifier: GPL-3.0-or-later
// TolvaneDesktop: reads its command line, starts Qt with the main window and runs it until
// the window closes.
#include "admission/AdmissionCrypto.h"
#include "formMain.h"
#include "rtl/Environment.h"
#include "scene/uScene.h"
#include "ui/GuardedApplication.h"
#include "ui/StartupDisplay.h"
#include "web/WebTls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

const char *const cNoDisplay =
    "TolvaneDesktop: no display to show the window on; run it in a desktop session, or on a "
    "virtual screen: xvfb-run -a tolvane-desktop";

/// Whether Qt's own options may still be in the arguments: QApplication takes them out.
enum class TQtOptions { qoPresent, qoTakenOut };

/// The options QGuiApplication, QApplication and Qt's X11 platform take for themselves.
bool IsQtOption(const QString &Name) {
  static const QStringList cQtOptions{
      QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
      QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
      QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("reverse"),
      QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
      QStringLiteral("widgetcount"), QStringLiteral("display"), QStringLiteral("name"),
      QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("cmap"), QStringLiteral("nograb"),
      QStringLiteral("dograb"), QStringLiteral("sync")};
  return cQtOptions.contains(Name.section(QLatin1Char('='), 0, 0));
}

/// --help and --version are answered here, before Qt needs a display (the manual page is
/// made from --help at build time). Returns the exit status when the program should stop;
/// fills Board and Web from the options, and Files from the arguments that are no option.
/// Qt's own options (-platform offscreen) are still in the arguments the first time this
/// runs, so Files is only meaningful for QCoreApplication::arguments(), which has them taken
/// out. An option neither ours nor Qt's is a usage error: a typo must not start a board
/// other than the one asked for.
std::optional<int> HandleCommandLine(const QStringList &Arguments, TQtOptions QtOptions, TBoardOptions &Board,
                                     TWebOptions &Web, QStringList &Files) {
  QCommandLineParser Parser;
  // -platform is one option, not the letters p, l, a, ...
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.setApplicationDescription(QStringLiteral(
      "Shows on this computer's screen what drawing clients on the local network draw. It joins "
      "the group \"Tolvane\", answers discovery on UDP port 47800 and takes clients on TCP port 47801. "
      "Phones and tablets draw in a web page it serves on TCP port 47802, joined by the QR code of its "
      "\"Connect\u2026\" panel."));
  // Our own --help: Qt's adds --help-all, which needs the application object made first.
  const QCommandLineOption Help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays help on the command line options."));
  Parser.addOption(Help);
  const QCommandLineOption Version = Parser.addVersionOption();
  const QCommandLineOption OpenBoard(
      QStringLiteral("open-board"),
      QStringLiteral("Anyone on the network may draw, without a code (for this run). By default a device "
                     "seen for the first time must enter the code the desktop shows; it is then remembered."));
  Parser.addOption(OpenBoard);
  const QCommandLineOption PairingCode(
      QStringLiteral("pairing-code"),
      QStringLiteral("Show this six-digit code to every new device instead of a fresh one (unattended setups)."),
      QStringLiteral("NNNNNN"));
  Parser.addOption(PairingCode);
  const QCommandLineOption WebPort(QStringLiteral("web-port"),
                                   QStringLiteral("Serve the drawing page for phones on this TCP port (default 47802)."),
                                   QStringLiteral("PORT"));
  Parser.addOption(WebPort);
  const QCommandLineOption NoWeb(QStringLiteral("no-web"), QStringLiteral("Do not serve the drawing page."));
  Parser.addOption(NoWeb);
  const QCommandLineOption WebAddress(
      QStringLiteral("web-address"),
      QStringLiteral("The address the QR code's link names, instead of this computer's LAN addresses."),
      QStringLiteral("ADDRESS"));
  Parser.addOption(WebAddress);
  const QCommandLineOption WebCert(
      QStringLiteral("web-cert"),
      QStringLiteral("Serve the drawing page over HTTPS with this PEM certificate (its chain may follow it); "
                     "needs --web-key. For managed networks whose devices trust the certificate."),
      QStringLiteral("FILE"));
  Parser.addOption(WebCert);
  const QCommandLineOption WebKey(QStringLiteral("web-key"),
                                  QStringLiteral("The PEM private key (RSA or EC, without a passphrase) of --web-cert."),
                                  QStringLiteral("FILE"));
  Parser.addOption(WebKey);
  const QCommandLineOption Restore(
      QStringLiteral("restore"),
      QStringLiteral("Bring back the board the desktop had when it last ended without its window being closed "
                     "(a crash, a kill, a power cut). Without it, the bar offers to."));
  Parser.addOption(Restore);
  Parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("A saved board to show, ready for more drawing: its recording (.rec), or "
                                              "the PNG saved beside one. Ctrl+S saves the board into the Pictures folder."),
                               QStringLiteral("[FILE]"));
  // Qt's own options (-platform, -display, ...) are left to QApplication.
  Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  if (!Parser.parse(Arguments)) {
    QStringList Unknown = Parser.unknownOptionNames();
    const bool AnyUnknown = !Unknown.isEmpty();
    if (QtOptions == TQtOptions::qoPresent)
      Unknown.removeIf(IsQtOption);
    if (!AnyUnknown || !Unknown.isEmpty()) { // not only Qt's options: a value missing, or a typo
      const QString Problem = Unknown.isEmpty()
                                  ? Parser.errorText()
                                  : QStringLiteral("unknown option%1 %2")
                                        .arg(Unknown.size() > 1 ? QStringLiteral("s") : QString(),
                                             Unknown.join(QStringLiteral(", ")));
      const QString Usage = Parser.helpText().section(QLatin1Char('\n'), 0, 0).replace(
          QLatin1String("<executable_name>"), QStringLiteral("tolvane-desktop"));
      std::fprintf(stderr, "TolvaneDesktop: %s\n%s\nTry 'tolvane-desktop --help'.\n", qPrintable(Problem),
                   qPrintable(Usage));
      return 2;
    }
  }
  if (Parser.isSet(Help)) {
    // Without an application object Qt cannot know the program's name.
    const QString Program =
        Arguments.isEmpty() ? QStringLiteral("TolvaneDesktop") : QFileInfo(Arguments.front()).fileName();
    std::fputs(qPrintable(Parser.helpText().replace(QLatin1String("<executable_name>"), Program)), stdout);
    return EXIT_SUCCESS;
  }
  if (Parser.isSet(Version)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return EXIT_SUCCESS;
  }
  Board.OpenBoard = Parser.isSet(OpenBoard);
  Board.Restore = Parser.isSet(Restore);
  if (Parser.isSet(PairingCode)) {
    Board.PairingCode = Parser.value(PairingCode);
    if (!Admission::IsCode(Board.PairingCode)) {
      std::fprintf(stderr, "TolvaneDesktop: --pairing-code takes six digits, e.g. --pairing-code 123456\n");
      return 2;
    }
  }
  Web.Enabled = !Parser.isSet(NoWeb);
  if (Parser.isSet(WebPort)) {
    bool Ok = false;
    const uint Port = Parser.value(WebPort).toUInt(&Ok);
    if (!Ok || Port == 0 || Port > 65535) {
      std::fprintf(stderr, "TolvaneDesktop: --web-port takes a port from 1 to 65535, e.g. --web-port 8080\n");
      return 2;
    }
    Web.Settings.Port = static_cast<std::uint16_t>(Port);
  }
  if (Parser.isSet(WebAddress)) {
    Web.Address = Parser.value(WebAddress);
    if (QHostAddress(Web.Address).isNull()) {
      std::fprintf(stderr, "TolvaneDesktop: --web-address takes an IP address, e.g. --web-address 192.168.1.20\n");
      return 2;
    }
  }
  if (Parser.isSet(WebCert) != Parser.isSet(WebKey)) {
    std::fprintf(stderr, "TolvaneDesktop: --web-cert and --web-key go together: the certificate and its key\n");
    return 2;
  }
  if (Parser.isSet(WebCert) && QtOptions == TQtOptions::qoTakenOut) {
    // Read once the application is made (Qt's TLS backend is a plugin), before anything
    // starts: a wrong file stops the program, not half of it.
    QString Error;
    Web.Settings.Tls = LoadWebTls(Parser.value(WebCert), Parser.value(WebKey), Error);
    if (!Web.Settings.Tls) {
      std::fprintf(stderr, "TolvaneDesktop: --web-cert/--web-key: %s\n", qPrintable(Error));
      return 2;
    }
  }
  Files = Parser.positionalArguments();
  return std::nullopt;
}

QStringList ArgumentList(int argc, char **argv) {
  QStringList Arguments;
  for (int Index = 0; Index < argc; ++Index)
    Arguments << QString::fromLocal8Bit(argv[Index]);
  return Arguments;
}

} // namespace

int main(int argc, char **argv) {
  // Strangers' connections are held under caps; the files they take must stay far from the limit.
  RaiseFileLimit();
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("TolvaneDesktop"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
  // The admitted devices' file is looked up once the window is made: --help and --version
  // need no config folder, and say nothing about one.
  TBoardOptions Board{false, {}, {}, {}, false};
  TWebOptions Web;
  QStringList Files;
  if (const auto Status = HandleCommandLine(ArgumentList(argc, argv), TQtOptions::qoPresent, Board, Web, Files))
    return *Status;
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr, "%s\n", cNoDisplay);
    return EXIT_FAILURE;
  }

  auto Held = std::make_optional<TStartupMessages>(cNoDisplay);
  TGuardedApplication Application(argc, argv);
  Held.reset();
  // The app id the window system matches with the installed desktop entry (dock icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvane.Desktop"));

  // Qt has taken its own options (-platform …) out of the arguments: what is left and is no
  // option of ours is the board to open.
  if (const auto Status = HandleCommandLine(QCoreApplication::arguments(), TQtOptions::qoTakenOut, Board, Web, Files))
    return *Status;
  if (Files.size() > 1) {
    std::fprintf(stderr, "TolvaneDesktop: one board at a time, not %lld files\n", static_cast<long long>(Files.size()));
    return 2;
  }

  Board.StorePath = TDeviceStore::DefaultPath();
  Board.JournalPath = TBoardJournal::DefaultPath();
  if (Board.Restore && !Files.isEmpty()) {
    std::fprintf(stderr, "TolvaneDesktop: --restore or a board to open, not both\n");
    return 2;
  }
  TfrmMain frmMain({}, Board, nullptr, Web);
  // A board that cannot be read leaves the board empty and says why in the bar, as a drop
  // does: a file manager or the menu starts the program where nobody reads standard error.
  if (!Files.isEmpty())
    if (const auto Error = frmMain.OpenBoardAndSay(Files.front()))
      std::fprintf(stderr, "TolvaneDesktop: cannot open the board %s\n", qPrintable(*Error));
  frmMain.show();
  return TGuardedApplication::exec();
}
