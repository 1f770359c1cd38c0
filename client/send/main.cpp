// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-send: finds Tolvane desktops and lists them, plays a recording or the sample
// drawing to one, or pairs and unpairs to clear it.
#include "SendOptions.h"
#include "Progress.h"
#include "link/DesktopLink.h"
#include "link/DiscoveryTarget.h"
#include "recording/Recording.h"
#include "recording/SampleDrawing.h"
#include "rtl/Environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using namespace std::chrono_literals;

enum TExitCode : int {
  ecOk = 0,
  ecUsage = 2,
  ecBadRecording = 3,
  ecNoDesktop = 4,
  ecNoSuchDesktop = 5,
  ecConnection = 6,
  ecNotAcknowledged = 7,
  ecRefused = 8,
  ecNotAdmitted = 9,
  ecNothingToForget = 10,
};

constexpr int cReconnects = 3;

constexpr auto cNameTimeout = 3s;

int Fail(int Code, const std::string &Message) {
  std::fprintf(stderr, "tolvane-send: %s\n", Message.c_str());
  return Code;
}

std::string Labels(const std::vector<TDesktop> &Desktops) {
  std::string Text;
  for (const auto &Desktop : Desktops)
    Text += "\n  " + Desktop.Label();
  return Text;
}

class TSendRun {
public:
  explicit TSendRun(TSendOptions Options) : fOptions(std::move(Options)), fLink(ClientName()) {}

  int Run() {
    if (fOptions.Mode == TSendMode::smForget) {
      if (TDesktopLink::ForgetDesktops(fOptions.Forget) == 0 && !fOptions.Forget.empty())
        return Fail(ecNothingToForget, "no desktop called \"" + fOptions.Forget + "\" is remembered");
      return ecOk;
    }
    std::vector<TSceneAction> Actions;
    if (fOptions.Mode == TSendMode::smRecording) {
      try {
        for (auto &Entry : ParseRecording(ReadRecordingFile(fOptions.Recording)))
          Actions.push_back(std::move(Entry.Action));
      } catch (const ERecordingError &Error) {
        return Fail(ecBadRecording, fOptions.Recording + ": " + Error.what());
      }
    } else if (fOptions.Mode == TSendMode::smDemo) {
      Actions = SampleDrawing();
    }

    TDiscoveryOptions Discovery;
    if (const int Code = BuildDiscovery(Discovery); Code != ecOk)
      return Code;
    std::vector<TDesktop> Desktops = fLink.DiscoverAndWait(Discovery);
    std::string TriedOverTcp;
    if (fOptions.Mode != TSendMode::smList)
      TriedOverTcp = ReachSilentHosts(Discovery, Desktops);
    if (Desktops.empty())
      return Fail(ecNoDesktop, "no Tolvane desktop answered within " + std::to_string(fOptions.Timeout.count()) + " ms" +
                                   (TriedOverTcp.empty() ? "" : ", nor over TCP at " + TriedOverTcp));
    if (fOptions.Mode == TSendMode::smList)
      return List(Desktops);

    std::optional<TDesktop> Chosen;
    if (const int Code = Choose(Desktops, Chosen); Code != ecOk)
      return Code;
    fChosen = Chosen;
    const auto Result = fLink.Connect(*Chosen, fOptions.Code);
    // A device that cannot keep its id is another one at each run: no code shown to one run
    // is right for the next. Say what failed, not what follows from it.
    if (const auto Problem = fLink.KeyringProblem();
        Problem && (Result == TConnectResult::crNeedsCode || Result == TConnectResult::crWrongCode)) {
      fLink.Leave();
      return Fail(ecNotAdmitted, *Problem);
    }
    switch (Result) {
    case TConnectResult::crConnected:
      // Admitted by its code for this run only: the next run is asked again.
      if (const auto Problem = fLink.KeyringProblem(); Problem && !fOptions.Code.empty())
        std::fprintf(stderr, "tolvane-send: %s\n", Problem->c_str());
      break;
    case TConnectResult::crRefused:
      return Fail(ecConnection, "the desktop at " + Chosen->Label() + " refused the connection");
    case TConnectResult::crNoProfile:
      return Fail(ecConnection, "the desktop at " + Chosen->Label() + " refused its drawing profile");
    case TConnectResult::crNeedsCode: {
      const std::string Name = fLink.WaitForName(cNameTimeout).value_or(Chosen->Label());
      fLink.Leave();
      return Fail(ecNotAdmitted, Name + " asks for the code shown on its screen: run again with --code");
    }
    case TConnectResult::crWrongCode:
      fLink.Leave();
      return Fail(ecNotAdmitted, "the code was wrong (" + std::to_string(fLink.TriesLeft()) +
                                     " tries left): run again with the code the desktop shows; if it was typed as "
                                     "shown, something between this device and the desktop relays the connection");
    case TConnectResult::crOldDesktop:
    case TConnectResult::crOtherVersion:
      return Fail(ecConnection, "the desktop at " + Chosen->Label() + " cannot be used: " + ExplainConnect(Result));
    case TConnectResult::crDesktopChanged:
    case TConnectResult::crCertificateRefused:
    case TConnectResult::crHeldOff:
    case TConnectResult::crBusy:
    case TConnectResult::crNoAnswer:
      fLink.Leave();
      return Fail(ecNotAdmitted, "the desktop at " + Chosen->Label() + " did not admit this device: " + ExplainConnect(Result));
    }
    if (fOptions.Mode == TSendMode::smUnpair) {
      fLink.Unpair();
      return ecOk;
    }
    const int Code = SendAll(Actions);
    fLink.Leave();
    return Code;
  }

private:
  static std::string ClientName() {
    const std::string Host = GetHostName();
    return "tolvane-send" + (Host.empty() ? std::string() : " on " + Host);
  }

  int BuildDiscovery(TDiscoveryOptions &Discovery) {
    Discovery.Timeout = fOptions.Timeout;
    Discovery.Broadcast = fOptions.Broadcast;
    const std::uint16_t Port = fOptions.Port != 0 ? fOptions.Port : cDefaultDiscoveryPort;
    Discovery.BroadcastPort = Port;
    std::vector<std::string> Hosts = fOptions.Hosts;
    if (Hosts.empty())
      Hosts.emplace_back("127.0.0.1");
    for (const auto &Host : Hosts) {
      const TResolvedTarget Resolved = ResolveDiscoveryTarget(Host, Port);
      if (Resolved.Problem == TTargetProblem::tpBadPort)
        return Fail(ecUsage, "--host " + Resolved.Message);
      if (!Resolved.Target)
        return Fail(ecNoDesktop, Resolved.Message);
      Discovery.Targets.push_back(*Resolved.Target);
    }
    return ecOk;
  }

  // A flood on a desktop's discovery port can starve its replies while its TCP port still
  // takes sessions: each given host no reply came from is tried there, and joins the choice.
  // Where it was tried, "ADDR:PORT" joined by commas; empty when no host was given.
  std::string ReachSilentHosts(const TDiscoveryOptions &Discovery, std::vector<TDesktop> &Desktops) {
    if (fOptions.Hosts.empty())
      return {}; // only this machine and broadcast were probed: no address was given
    const std::uint16_t TcpPort = fOptions.TcpPort != 0 ? fOptions.TcpPort : cDefaultTcpPort;
    std::vector<std::string> Tried;
    for (const auto &Target : Discovery.Targets) {
      const auto Answered = [&](const TDesktop &Desktop) { return Desktop.Manager.Address == Target.Address; };
      if (std::ranges::any_of(Desktops, Answered) || std::ranges::find(Tried, Target.Address) != Tried.end())
        continue;
      Tried.push_back(Target.Address);
      // One that replied from another of its addresses is not a second desktop.
      const auto Reached = fLink.Reach(Target.Address, TcpPort);
      // A desktop that cannot be used as it is says why, rather than seeming absent.
      if (const auto Why = fLink.PairingRefused(); !Reached && Why != TConnectResult::crRefused)
        std::fprintf(stderr, "tolvane-send: the desktop at %s:%u cannot be used: %s\n", Target.Address.c_str(),
                     static_cast<unsigned>(TcpPort), ExplainConnect(Why).c_str());
      if (Reached && std::ranges::none_of(Desktops, [&](const TDesktop &Desktop) {
            return Desktop.Manager.ManagerIdentifier == Reached->Manager.ManagerIdentifier;
          }))
        Desktops.push_back(*Reached);
    }
    std::string Text;
    for (const auto &Address : Tried)
      Text += (Text.empty() ? "" : ", ") + Address + ":" + std::to_string(TcpPort);
    return Text;
  }

  int List(std::vector<TDesktop> &Desktops) {
    fLink.LearnNames(Desktops, cNameTimeout);
    for (const auto &Desktop : Desktops)
      std::printf("%s\t%s:%u\n", Desktop.Name.c_str(), Desktop.Manager.Address.c_str(),
                  static_cast<unsigned>(Desktop.Manager.TcpPort));
    return ecOk;
  }

  int Choose(std::vector<TDesktop> &Desktops, std::optional<TDesktop> &Chosen) {
    if (fOptions.Name.empty() && Desktops.size() == 1) {
      Chosen = Desktops.front();
      return ecOk;
    }
    fLink.LearnNames(Desktops, cNameTimeout);
    if (fOptions.Name.empty())
      return Fail(ecNoSuchDesktop, "several desktops answered; pick one with --name:" + Labels(Desktops));
    for (const auto &Desktop : Desktops)
      if (Desktop.Name == fOptions.Name) {
        Chosen = Desktop;
        return ecOk;
      }
    return Fail(ecNoSuchDesktop, "no desktop is called \"" + fOptions.Name + "\"; found:" + Labels(Desktops));
  }

  int SendAll(const std::vector<TSceneAction> &Actions) {
    TProgressBar Progress(Actions.size(), !fOptions.Quiet);
    int Reconnects = 0;
    for (std::size_t i = 0; i < Actions.size();) {
      const TSendResult Result = fLink.Send(Actions[i]);
      if (Result.Outcome == TSendOutcome::soAnswered && !Result.Applied())
        return Fail(ecRefused, "the desktop refused action " + std::to_string(i) + ": " + TDesktopLink::Explain(Result));
      if (Result.Outcome != TSendOutcome::soAnswered) {
        // No word on it: come back, then ask the desktop whether it handled it.
        if (!Regain(Reconnects)) {
          if (Result.Outcome == TSendOutcome::soNoAnswer)
            return Fail(ecNotAcknowledged, "the desktop did not answer for action " + std::to_string(i) + ": " +
                                               TDesktopLink::Explain(Result));
          return Fail(ecConnection, "the connection was lost at action " + std::to_string(i) + " of " +
                                        std::to_string(Actions.size()) + " and could not be made again");
        }
        if (Result.Sequence == 0 || fLink.LastHandled() < Result.Sequence)
          continue; // not handled: the same action again
      }
      Progress.Update(++i);
      QCoreApplication::processEvents(); // lets a lost connection reach the link between sends
    }
    return ecOk;
  }

  // Reconnects to the desktop sent to, trying until the attempts of the run are used up.
  bool Regain(int &Reconnects) {
    while (Reconnects < cReconnects) {
      // A desktop that just dropped its connections may take a moment to listen again.
      if (Reconnects > 0) {
        const QDeadlineTimer Pause(std::chrono::milliseconds(500) * Reconnects);
        while (!Pause.hasExpired())
          QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
      }
      ++Reconnects;
      bool Same = false;
      const TDesktop Last = *fChosen;
      if (fLink.Reconnect(Last, Same) != TConnectResult::crConnected)
        continue;
      if (!Same)
        std::fprintf(stderr, "tolvane-send: the desktop at %s restarted; going on with the rest\n", Last.Label().c_str());
      fChosen = fLink.Current();
      return true;
    }
    return false;
  }

  TSendOptions fOptions;
  TDesktopLink fLink;
  std::optional<TDesktop> fChosen; ///< the desktop sent to, for reconnecting
};

} // namespace

int main(int argc, char **argv) {
  auto Parsed = ParseSendOptions(argc, argv);
  if (std::holds_alternative<THelpRequested>(Parsed)) {
    std::fputs(cSendUsage, stdout);
    return ecOk;
  }
  if (std::holds_alternative<TVersionRequested>(Parsed)) {
    std::puts("tolvane-send " TOLVANE_VERSION);
    return ecOk;
  }
  if (const auto *Error = std::get_if<TUsageError>(&Parsed)) {
    std::fprintf(stderr, "tolvane-send: %s\nTry 'tolvane-send --help'.\n", Error->Message.c_str());
    return ecUsage;
  }
  QCoreApplication Application(argc, argv);
  TSendRun Run(std::get<TSendOptions>(std::move(Parsed)));
  return Run.Run();
}
