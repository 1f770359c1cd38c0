// SPDX-License-Identifier: GPL-3.0-or-later
// The client's end of the link to a Tolvane desktop: find desktops, connect to one, learn
// its name, send scene actions as "SceneUpdate" resources, and leave or unpair.
#pragma once

#include "scene/uScene.h"
#include "tether/TetherTypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TTetheringManager;
class TTetheringAppProfile;
class TRemoteResource;
class TClientKeyring;
struct TInkProgress;


/// The desktop's drawing surface as "DesktopSurface" announces it.
struct TDesktopSurface {
  int Width = 0;  ///< device-independent pixels
  int Height = 0;
  double DevicePixelRatio = 1;

  /// Reads "WIDTH HEIGHT RATIO"; nothing for anything else (sides 1 to 65535, ratio 0.1 to 16).
  [[nodiscard]] static std::optional<TDesktopSurface> Parse(const std::string &Text);
  [[nodiscard]] double Aspect() const { return static_cast<double>(Width) / Height; }
  friend bool operator==(const TDesktopSurface &, const TDesktopSurface &) = default;
};

/// A desktop found on the network: its manager and the profile of group "Tolvane" on it.
struct TDesktop {
  TTetheringManagerInfo Manager;
  TTetheringProfileInfo Profile;
  std::string Name; ///< what it announced as "DesktopName"; empty until connected once

  /// "name (address)" or the address alone.
  [[nodiscard]] std::string Label() const;
};

enum class TConnectResult : std::uint8_t {
  crConnected,  ///< paired, connected and admitted; the name may still be on its way
  crRefused,    ///< the desktop's manager could not be reached or did not welcome us
  crNoProfile,  ///< paired, but its "Tolvane" profile refused the connection
  crNeedsCode,  ///< connected, but the desktop shows a code this device must answer first
  crWrongCode,  ///< the code was not the one shown; TriesLeft() more may be tried
  crHeldOff,    ///< too many wrong codes from here: the desktop takes none for a minute
  crBusy,       ///< the desktop shows another device's code: try again shortly
  crNoAnswer,   ///< connected, but the desktop did not answer about admission
  crOldDesktop, ///< the desktop ended the TLS handshake: it is of before encrypted sessions
  crOtherVersion, ///< the desktop speaks another version of the protocol
  /// The desktop shows another certificate than the one it admitted this device with: a relay,
  /// or a reinstalled desktop. Nothing of this device's secret was sent.
  crDesktopChanged,
  /// The desktop refuses this device's certificate: not the one it was admitted with.
  crCertificateRefused,
};

/// Words for the user about a result, e.g. "the code was wrong".
[[nodiscard]] std::string ExplainConnect(TConnectResult Result);

/// Owns a client manager and profile. Events are raised on the thread that created the link,
/// which must run a Qt event loop. Not thread-safe beyond what the tethering layer allows.
class TDesktopLink {
public:
  /// The client listens on ephemeral ports, so it can run beside a desktop on one machine.
  /// KeyringPath: where this device keeps its id and secrets; empty: the user's usual file.
  explicit TDesktopLink(std::string ClientName, const QString &KeyringPath = {});
  ~TDesktopLink();
  TDesktopLink(const TDesktopLink &) = delete;
  TDesktopLink &operator=(const TDesktopLink &) = delete;

  /// Probes and, after Options.Timeout, raises OnDesktopsFound with every desktop that has
  /// a "Tolvane" profile.
  void Discover(const TDiscoveryOptions &Options);
  /// Probes and waits (running the event loop) for the answer.
  [[nodiscard]] std::vector<TDesktop> DiscoverAndWait(const TDiscoveryOptions &Options);
  /// Pairs over TCP with whichever manager listens at Address and TcpPort, without waiting
  /// for discovery: a flood on the discovery port may starve its replies. Its desktop, still
  /// paired (the next Connect or Visit uses the session); nothing when none answered there or
  /// it has no "Tolvane" profile. The name is heard once connected. Any connection is left.
  [[nodiscard]] std::optional<TDesktop> Reach(const std::string &Address, std::uint16_t TcpPort);
  /// Why the last pairing failed, after Reach, Visit or Connect: crOldDesktop or
  /// crOtherVersion when the desktop said so, else crRefused.
  [[nodiscard]] TConnectResult PairingRefused() const;

  /// Pairs with the desktop's manager, connects to its profile and has this device admitted:
  /// at once on an open board or when the desktop remembers it, with Code when given
  /// (the desktop then remembers it), else crNeedsCode while the desktop shows a code.
  /// Blocks for at most the request timeout per step.
  TConnectResult Connect(const TDesktop &Desktop, const std::string &Code = {});
  /// Pairs and connects without asking to be admitted: enough to hear the desktop's name,
  /// and no code appears on its screen.
  TConnectResult Visit(const TDesktop &Desktop);
  /// Answers the code shown by the desktop this link is connected to.
  TConnectResult AnswerCode(const std::string &Code);
  /// Wrong codes the desktop still takes in this attempt, after crWrongCode.
  [[nodiscard]] int TriesLeft() const { return fTriesLeft; }
  /// Why this device's id and secrets cannot be kept for later runs, in words for the user
  /// ("cannot keep this desktop's secret in PATH: REASON"); nothing while they can. Such a
  /// device is another one at each run: a code shown to one run is wrong for the next.
  [[nodiscard]] std::optional<std::string> KeyringProblem() const;
  /// Forgets the secrets kept for desktops of that name (all when empty); how many went.
  static int ForgetDesktops(const std::string &Name);
  /// Runs the event loop until the connected desktop announced its name, or Timeout.
  std::optional<std::string> WaitForName(std::chrono::milliseconds Timeout);
  /// Connects to each desktop in turn to hear its name, leaving each without unpairing, so
  /// no drawing is cleared. Any current connection is left first.
  void LearnNames(std::vector<TDesktop> &Desktops, std::chrono::milliseconds Timeout);
  [[nodiscard]] bool Connected() const { return fConnected.has_value(); }
  [[nodiscard]] const std::optional<TDesktop> &Current() const { return fConnected; }
  /// The surface the desktop last announced since this connection began; nothing from an
  /// older desktop that does not announce it.
  [[nodiscard]] const std::optional<TDesktopSurface> &Surface() const { return fLastSurface; }
  /// Whether the desktop said, since this connection began, that it draws a stroke's widths.
  /// Until it has, strokes and ink go without them: an older desktop draws their plain line.
  [[nodiscard]] bool DrawsWidths() const { return fDrawsWidths; }

  /// Sends one action as a "SceneUpdate" and waits for the desktop's word on it.
  TSendResult Send(const TSceneAction &Action);
  /// Asks the desktop to remove this client's last stroke with the pen actions sent for it.
  /// A desktop that does not know the request answers rsUnknownHint.
  TSendResult SendUndoStroke();
  /// Sends a stroke in progress as a "SceneProgress" (DesktopProgress.cpp); the desktop only
  /// shows it. Desktops of before live ink answer it with "unknown hint" and draw nothing.
  TSendResult SendProgress(const TInkProgress &Progress);
  /// Pairs again with whatever desktop now listens where Desktop did, and connects to its
  /// "Tolvane" profile. SameDesktop tells whether it is the run that was there before (the
  /// desktop keeps its drawing across a lost connection, not across a restart).
  TConnectResult Reconnect(const TDesktop &Desktop, bool &SameDesktop);
  /// The sequence of the last action the connected desktop had started to handle when this
  /// connection was made (0: none): unanswered sends up to it need not be sent again.
  [[nodiscard]] std::uint32_t LastHandled() const;
  /// A send's outcome in words for the user, e.g. "the desktop's drawing is full".
  [[nodiscard]] static std::string Explain(const TSendResult &Result);
  /// Unpairs: the desktop clears its drawing.
  void Unpair();
  /// Closes the connection without unpairing: the desktop keeps the drawing.
  void Leave();

  std::function<void(const std::vector<TDesktop> &Desktops)> OnDesktopsFound;
  std::function<void(const std::string &Name)> OnNameReceived;
  /// The connected desktop told the size of its drawing surface (on connecting, and on
  /// every change).
  std::function<void(const TDesktopSurface &Surface)> OnSurfaceReceived;
  /// The connection to the current desktop ended without an unpair from this side.
  std::function<void()> OnConnectionLost;
  /// Set before connecting, the link asks the desktop, once admitted, to tell it the board
  /// ("BoardFollow"), and hands on each view message the desktop sends (board/BoardView.h).
  std::function<void(std::span<const std::uint8_t> Message)> OnBoardView;
  /// The desktop stopped telling the board (it grew past what one resource carries).
  std::function<void()> OnBoardUnfollowed;
  /// Whether the desktop took the "BoardFollow" of this connection; an older desktop did not.
  [[nodiscard]] bool FollowsBoard() const { return fFollowsBoard; }

private:
  TConnectResult Admit(const std::string &Code);
  /// Once Result admitted this device, asks to be told the board when anyone listens.
  TConnectResult FollowBoard(TConnectResult Result);
  /// Pairs with whichever manager listens at Where's address and port and finds its desktop.
  TConnectResult PairAt(const TTetheringManagerInfo &Where, std::optional<TDesktop> &Found);
  void ResourceReceived(const TRemoteResource &Resource);
  /// Whether a stroke's widths may go to this desktop: it said it draws them. Waits, once a
  /// connection, until the desktop has said (it does so just before its name).
  [[nodiscard]] bool WidthsWelcome();
  void ConnectionEnded(const TTetheringManagerInfo &Manager);
  static std::vector<TDesktop> DesktopsOf(const TTetheringManagerInfoList &Managers);

  std::unique_ptr<TTetheringManager> fManager;
  std::unique_ptr<TTetheringAppProfile> fProfile;
  std::optional<TDesktop> fConnected;
  std::optional<std::string> fLastName;
  std::optional<TDesktopSurface> fLastSurface;
  bool fDrawsWidths = false;
  bool fInkSettled = false; // WidthsWelcome waited on this connection
  bool fFollowsBoard = false;
  TMemoryStream fBuffer; // reused for every encoded action
  std::unique_ptr<TClientKeyring> fKeyring;
  int fTriesLeft = 0;
};
