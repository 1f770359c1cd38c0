// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-draw: a drawing client that finds Tolvane desktops on the LAN and draws on one.
#include "ClientWindow.h"
#include "link/DiscoveryTarget.h"
#include "ui/StartupDisplay.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// Used twice: printed when HasDisplay() says no, and handed to TStartupMessages for the time
// QApplication is being built.
constexpr const char *cNoDisplay =
    "tolvane-draw: no display to show the window on; run it in a desktop session, or on a "
    "virtual screen: xvfb-run -a tolvane-draw";

// Printed as it stands by --help. The default ports and exit statuses are plain text here, so a
// change to cDefaultDiscoveryPort, cDefaultTcpPort or a return value in main has to be repeated by
// hand.
constexpr const char *cUsage =
    "Usage: tolvane-draw [--host ADDR[:PORT]]... [--tcp-port PORT]\n"
    "\n"
    "A drawing client for Tolvane desktops: it lists the desktops of the local network by\n"
    "the names they announce, connects to one, and sends every stroke as it is drawn, with\n"
    "its colour and width, on a canvas of the desktop's aspect; it shows the whole board as\n"
    "the desktop does, what other devices draw too (a desktop of before this shows it only\n"
    "its own drawing). Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) take back and bring back this\n"
    "client's own strokes; Clear asks first; Save... writes what it shows as a PNG with its\n"
    "recording beside it. The desktop answers each change once it has applied or refused it;\n"
    "a refusal (e.g. a full drawing) is shown in the status line. After a lost connection,\n"
    "Reconnect sends only what the desktop did not handle. Strokes are smoothed as they are\n"
    "drawn; a tablet pen's pressure makes them thinner where it pressed lightly, and once a\n"
    "pen has drawn, fingers no longer do (\"Pen only\" on the toolbar switches that); a tap\n"
    "draws a dot.\n"
    "\n"
    "  --host ADDR[:PORT]  also probe this address or host name (repeatable), e.g. across\n"
    "                      a VPN; PORT is its discovery port (default 47800)\n"
    "  --tcp-port PORT     the TCP port of a desktop whose address is typed in the window\n"
    "                      (default 47801): when its discovery gives no reply, as under a\n"
    "                      flood, the window connects there instead\n"
    "  -h, --help          show this text\n"
    "  --version           show the version\n"
    "\n"
    "Without --host, probes go to every IPv4 interface's broadcast address and to 127.0.0.1.\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed (or help or the version was shown)\n"
    "  1  no display to show the window on\n"
    "  2  usage error\n";

} // namespace

int main(int argc, char **argv) {
  // Parsed before any QApplication exists, so --help and --version need no display.
  QStringList Arguments;
  // QCoreApplication::arguments() needs an application object, so argv is decoded here. argv[0]
  // goes in too, because QCommandLineParser takes the first entry for the program name and skips
  // it.
  for (int i = 0; i < argc; ++i)
    Arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser Parser;
  // Plain options read with parse(), which unlike process() neither prints nor exits, so main
  // chooses the text, the stream and the exit status itself.
  const QCommandLineOption Help({"h", "help"}, "Show this text.");
  const QCommandLineOption Version("version", "Show the version.");
  const QCommandLineOption Host("host", "Also probe this address.", "ADDR[:PORT]");
  const QCommandLineOption TcpPort("tcp-port", "The TCP port of a typed address.", "PORT");
  Parser.addOptions({Help, Version, Host, TcpPort});
  // Two failures share this branch: parse() failing leaves an error text, while a stray word
  // leaves it empty, so "tolvane-draw board" reports "unexpected argument board". As this comes
  // before the help check, "--help board" is a usage error too.
  if (!Parser.parse(Arguments) || !Parser.positionalArguments().isEmpty()) {
    const QString Problem = Parser.errorText().isEmpty() ? QStringLiteral("unexpected argument ") + Parser.positionalArguments().first()
                                                         : Parser.errorText();
    std::fprintf(stderr, "tolvane-draw: %s\nTry 'tolvane-draw --help'.\n", Problem.toLocal8Bit().constData());
    return 2;
  }
  if (Parser.isSet(Help)) {
    std::fputs(cUsage, stdout);
    return 0;
  }
  if (Parser.isSet(Version)) {
    // The two literals are joined by the compiler, so TOLVANE_VERSION must be a string literal.
    std::puts("tolvane-draw " TOLVANE_VERSION);
    return 0;
  }
  bool PortOk = true;
  const uint Port = Parser.isSet(TcpPort) ? Parser.value(TcpPort).toUInt(&PortOk) : cDefaultTcpPort;
  // "abc" clears PortOk, while 70000 converts well and is stopped by the range. PortOk starts true
  // so that the default passes without a conversion, and the upper bound makes the later cast to
  // 16 bits lossless.
  if (!PortOk || Port == 0 || Port > 65535) {
    std::fprintf(stderr, "tolvane-draw: --tcp-port needs a port number from 1 to 65535\nTry 'tolvane-draw --help'.\n");
    return 2;
  }
  // Asked before QApplication is built, since Qt ends the process itself when it cannot load a
  // platform; here the user gets a message and status 1.
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr, "%s\n", cNoDisplay);
    return 1;
  }
  // An optional, so that the object's life can end right after the QApplication constructor
  // instead of at the end of main.
  auto Held = std::make_optional<TStartupMessages>(cNoDisplay);
  QApplication Application(argc, argv);
  Held.reset();
  QApplication::setApplicationName("tolvane-draw");
  QApplication::setApplicationVersion(TOLVANE_VERSION);
  QGuiApplication::setDesktopFileName("org.tolvane.Draw");
  TDiscoveryOptions Discovery; // every interface's broadcast address, and this machine
  // The loopback target is there whatever the options say; each --host is appended to it, in the
  // order given.
  Discovery.Targets = {{"127.0.0.1", cDefaultDiscoveryPort}};
  for (const QString &Text : Parser.values(Host)) {
    const TResolvedTarget Resolved = ResolveDiscoveryTarget(Text.toStdString(), cDefaultDiscoveryPort);
    if (!Resolved.Target) {
      std::fprintf(stderr, "tolvane-draw: --host %s\n", Resolved.Message.c_str());
      return 2;
    }
    Discovery.Targets.push_back(*Resolved.Target);
  }
  // Declared after Application, so it is destroyed first: a widget must not outlive the
  // QApplication.
  TClientWindow Window(Discovery);
  Window.SetTcpPort(static_cast<std::uint16_t>(Port));
  Window.show();
  return QApplication::exec();
}
