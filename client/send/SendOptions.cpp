// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

// Turns argv into exactly one of four results: options, a help request, a version request or a
// usage error. One pass from left to right consumes the arguments and their values, with numbers
// going through strict helpers that must use up the whole text; combinations of options are
// checked after the pass. Nothing is printed here: the caller shows this text or the error and
// picks the exit status. The text repeats defaults such as the 2 second timeout, so it must follow
// changes to TSendOptions.
const char *const cSendUsage =
    "Usage: tolvane-send --list [--host ADDR]... [--timeout SECONDS]\n"
    "  or:  tolvane-send [--host ADDR]... [--name NAME] [--code NNNNNN] RECORDING\n"
    "  or:  tolvane-send [--host ADDR]... [--name NAME] [--code NNNNNN] --demo\n"
    "  or:  tolvane-send [--host ADDR]... [--name NAME] [--code NNNNNN] --unpair\n"
    "  or:  tolvane-send --forget [NAME]\n"
    "\n"
    "Finds Tolvane desktops on the local network and lists them, sends them a recording\n"
    "(scene actions back to back, described in " TOLVANE_DOC_DIR "/recording.md)\n"
    "or a built-in sample drawing, or pairs and unpairs, which clears the desktop's drawing.\n"
    "Listing and sending leave without unpairing, so the drawing stays.\n"
    "\n"
    "A desktop takes drawings only from devices it admitted. The first time, it shows a\n"
    "six-digit code on its screen: run again with --code and that code. This device and the\n"
    "desktop then keep a secret (in ~/.config/tolvane and the desktop's config folder,\n"
    "readable by their owner only), and later runs are admitted without a code. A desktop\n"
    "run with --open-board admits everyone. Listing needs no admission.\n"
    "\n"
    "Each action waits for the desktop's answer, given once it has applied the action or\n"
    "refused it; the wait grows with the action's size. When the connection is lost or an\n"
    "answer does not come, it reconnects (up to 3 times), asks the desktop which actions it\n"
    "handled, and sends only the others again: nothing is lost and nothing drawn twice.\n"
    "\n"
    "Options:\n"
    "  --list              print each desktop found: its name, a tab, its address and port\n"
    "  --host ADDR[:PORT]  also probe this address or host name (repeatable); needed\n"
    "                      where broadcast does not reach, e.g. across a VPN. PORT is that\n"
    "                      desktop's discovery port (default: --port). When sending or\n"
    "                      unpairing, a host that gave no reply within the timeout is then\n"
    "                      tried over TCP (--tcp-port), as when a flood on its discovery\n"
    "                      port keeps the replies from coming\n"
    "  --no-broadcast      probe no broadcast address, only the --host targets\n"
    "                      (or 127.0.0.1 without --host)\n"
    "  --name NAME         the desktop that announced NAME; without it, the only one found\n"
    "  --timeout SECONDS   how long to wait for desktops to answer (default 2)\n"
    "  --port PORT         the desktops' discovery port (default 47800)\n"
    "  --tcp-port PORT     the TCP port a --host is tried at (default 47801)\n"
    "  --quiet             no progress bar\n"
    "  --code NNNNNN       the code the desktop shows for this device\n"
    "  --forget [NAME]     forget the secret kept for the desktop called NAME (all desktops\n"
    "                      without NAME); it will ask for a code again\n"
    "  -h, --help          show this text\n"
    "  --version           show the version\n"
    "\n"
    "Without --host, probes go to every IPv4 interface's broadcast address and to 127.0.0.1.\n"
    "\n"
    "Exit status:\n"
    "  0  done: every action was acknowledged (or the list was printed)\n"
    "  2  usage error\n"
    "  3  the recording is missing, unreadable or malformed (its index and byte offset are\n"
    "     named; nothing is sent)\n"
    "  4  no desktop found within the timeout, nor over TCP at a --host\n"
    "  5  no desktop of that name, or several found and no --name given\n"
    "  6  connection refused, or lost and not regained\n"
    "  7  the desktop did not answer for an action, even after reconnecting\n"
    "  8  the desktop refused an action (e.g. its drawing is full); the reason is named\n"
    "  9  the desktop asks for the code shown on its screen (run again with --code), the code\n"
    "     given was wrong, the desktop takes no code from here now, or this device cannot\n"
    "     keep the desktop's secret (its config folder cannot be written); nothing is drawn\n"
    "  10 --forget found no desktop of that name\n";

namespace {

// Value is written only on success, so a refused text leaves the caller's timeout as it was.
bool ParseSeconds(std::string_view Text, std::chrono::milliseconds &Value) {
  double Seconds = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Seconds);
  // Written as !(Seconds > 0) so that "nan", which from_chars accepts, is refused too; "inf" fails
  // the upper bound.
  if (Error != std::errc() || End != Text.data() + Text.size() || !(Seconds > 0) || Seconds > 3600)
    return false;
  // Rounding up keeps a tiny timeout from becoming zero: 0.0001 s is 0.1 ms and turns into 1 ms,
  // while 1.5 s is exactly 1500 ms.
  Value = std::chrono::milliseconds(static_cast<long long>(std::ceil(Seconds * 1000)));
  return true;
}

bool ParsePort(std::string_view Text, std::uint16_t &Value) {
  unsigned Port = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Port);
  // Zero must be refused because a port of 0 in TSendOptions stands for the default. 70000 parses
  // into the wider unsigned and is stopped by the range check before the cast could cut it down.
  if (Error != std::errc() || End != Text.data() + Text.size() || Port == 0 || Port > 65535)
    return false;
  Value = static_cast<std::uint16_t>(Port);
  return true;
}

} // namespace

// Stops at the first problem or request met, so "--help --bogus" gives help while "--bogus --help"
// is a usage error.
std::variant<TSendOptions, THelpRequested, TVersionRequested, TUsageError> ParseSendOptions(int argc, char **argv) {
  TSendOptions Options;
  // Options.Mode starts as smRecording, so its value alone cannot tell whether a mode was chosen;
  // this flag can.
  bool ModeGiven = false;
  // Claims the single mode of the run and returns false if one is already set, even the same one:
  // "--list --list" is refused.
  const auto SetMode = [&](TSendMode Mode) {
    if (ModeGiven)
      return false;
    Options.Mode = Mode;
    ModeGiven = true;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view Arg = argv[i];
    // Only a look ahead: a branch that uses the value must advance i itself, or the value would be
    // read again as an argument of its own.
    const char *Value = i + 1 < argc ? argv[i + 1] : nullptr;
    const auto NeedsValue = [&](std::string_view What) -> std::variant<TSendOptions, THelpRequested, TVersionRequested, TUsageError> {
      return TUsageError{std::string(Arg) + " needs " + std::string(What)};
    };
    if (Arg == "-h" || Arg == "--help")
      return THelpRequested{};
    if (Arg == "--version")
      return TVersionRequested{};
    if (Arg == "--list" || Arg == "--demo" || Arg == "--unpair") {
      const TSendMode Mode = Arg == "--list" ? TSendMode::smList
                             : Arg == "--demo" ? TSendMode::smDemo
                                               : TSendMode::smUnpair;
      if (!SetMode(Mode))
        return TUsageError{"give only one of RECORDING, --list, --demo and --unpair"};
    } else if (Arg == "--host") {
      // An empty host is refused here, whereas an empty --name passes and counts as no name given.
      if (!Value || *Value == '\0')
        return NeedsValue("an address or host name");
      Options.Hosts.emplace_back(argv[++i]);
    } else if (Arg == "--name") {
      if (!Value)
        return NeedsValue("a desktop name");
      Options.Name = argv[++i];
    } else if (Arg == "--timeout") {
      // The null test must come first, since ParseSeconds builds a string_view from the pointer.
      if (!Value || !ParseSeconds(Value, Options.Timeout))
        return TUsageError{"--timeout needs a number of seconds above 0, at most 3600"};
      ++i;
    } else if (Arg == "--port" || Arg == "--tcp-port") {
      // Both port options share this branch; only the field written differs. Each stays 0 when not
      // given, and the caller then puts in the default.
      if (!Value || !ParsePort(Value, Arg == "--port" ? Options.Port : Options.TcpPort))
        return TUsageError{std::string(Arg) + " needs a port number from 1 to 65535"};
      ++i;
    } else if (Arg == "--code") {
      // The code is checked for length and digits but kept as text, so leading zeros survive:
      // "004217" stays six characters, while "4217" and "00421a" are refused.
      if (!Value || std::string_view(Value).size() != 6 ||
          std::string_view(Value).find_first_not_of("0123456789") != std::string_view::npos)
        return TUsageError{"--code needs the six digits the desktop shows"};
      Options.Code = argv[++i];
    } else if (Arg == "--forget") {
      // Forgetting claims the mode like the others, so it cannot be combined with a recording,
      // --list, --demo or --unpair, in either order.
      if (!SetMode(TSendMode::smForget))
        return TUsageError{"--forget goes alone"};
      // The name is optional, so the next argument is taken only if it does not begin with a dash.
      // "--forget Desk" names one desktop; in "--forget --quiet" the name stays empty, which means
      // all of them, and --quiet is parsed next.
      if (Value && *Value != '-')
        Options.Forget = argv[++i];
    } else if (Arg == "--no-broadcast") {
      Options.Broadcast = false;
    } else if (Arg == "--quiet") {
      Options.Quiet = true;
    } else if (Arg.starts_with("-") && Arg != "-") {
      return TUsageError{"unknown option " + std::string(Arg)};
    } else {
      // A second file name ends up here as well and is refused, because the first already claimed
      // the mode.
      if (!SetMode(TSendMode::smRecording))
        return TUsageError{"give only one of RECORDING, --list, --demo and --unpair"};
      Options.Recording = Arg;
    }
  }
  if (!ModeGiven)
    return TUsageError{"nothing to do: give a RECORDING, --list, --demo or --unpair"};
  // These checks wait until the loop is done because options may come in any order: "--name Desk
  // --list" and "--list --name Desk" must fail alike.
  if (Options.Mode == TSendMode::smList && !Options.Name.empty())
    return TUsageError{"--name does not go with --list"};
  // A nonzero value proves the option was given, since ParsePort never accepts 0.
  if (Options.Mode == TSendMode::smList && Options.TcpPort != 0)
    return TUsageError{"--tcp-port does not go with --list, which only probes"};
  // An empty Code means the option was absent, as the loop accepts six digits and nothing else.
  if ((Options.Mode == TSendMode::smList || Options.Mode == TSendMode::smForget) && !Options.Code.empty())
    return TUsageError{"--code goes with sending or unpairing only"};
  return Options;
}
