// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopLink.h"

#include "admission/ClientKeyring.h"
#include "admission/SelfSignedIdentity.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <locale>
#include <sstream>
#include <utility>

namespace {

// Runs the event loop until Done() or the deadline; events of the link arrive meanwhile.
template <typename TDone> void RunEventsUntil(TDone Done, std::chrono::milliseconds Timeout) {
  // Done() is tested first, so a condition already met returns without handling an event. The 20
  // ms limit brings both tests round again soon. Other handlers run meanwhile too, so the link's
  // state, fConnected among it, may have changed when this returns.
  const QDeadlineTimer Deadline(Timeout);
  while (!Done() && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// The identity lies beside the keyring, so another KeyringPath means another identity as well as
// other secrets. Both must stay together: a desktop may refuse a device whose certificate is not
// the one it admitted.
TTetheringSettings ClientSettings(const QString &KeyringPath) {
  TTetheringSettings Settings;
  Settings.DiscoveryPort = 0; // a client is never probed
  Settings.TcpPort = 0;
  Settings.IdentityPath = Admission::IdentityPathBeside(KeyringPath).toStdString();
  return Settings;
}

// The constructor calls this for the manager's settings and again for the keyring, so both resolve
// an empty path alike.
QString KeyringPathOr(const QString &Given) { return Given.isEmpty() ? TClientKeyring::DefaultPath() : Given; }

} // namespace

// With the name "Hall" and port 47801 this gives "Hall (ADDRESS:47801)"; without a name,
// "ADDRESS:47801".
std::string TDesktop::Label() const {
  const std::string Address = Manager.Address + ":" + std::to_string(Manager.TcpPort);
  return Name.empty() ? Address : Name + " (" + Address + ")";
}

// The profile is built on the manager, so fManager must stay declared before fProfile: members are
// built in that order and destroyed in reverse. The handlers set below capture this, which a
// copied or moved link would leave pointing at the old object.
TDesktopLink::TDesktopLink(std::string ClientName, const QString &KeyringPath)
    : fManager(std::make_unique<TTetheringManager>(ClientSettings(KeyringPathOr(KeyringPath)))),
      fProfile(std::make_unique<TTetheringAppProfile>(*fManager)),
      fKeyring(std::make_unique<TClientKeyring>(KeyringPathOr(KeyringPath))) {
  // Copied here and moved on the next line; the other way round the manager would get a moved-from
  // name.
  fManager->SetText(ClientName);
  fProfile->SetText(std::move(ClientName));
  fProfile->SetGroup(cTolvaneGroup);
  fProfile->OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    ResourceReceived(Resource);
  };
  fManager->OnEndManagersDiscovery = [this](TTetheringManager &, const TTetheringManagerInfoList &Managers) {
    if (OnDesktopsFound)
      OnDesktopsFound(DesktopsOf(Managers));
  };
  // One handler serves both a lost connection and an unpairing by the desktop; ConnectionEnded
  // sorts out whether it concerns the current desktop.
  const auto Ended = [this](TTetheringManager &, const TTetheringManagerInfo &Manager) {
    ConnectionEnded(Manager);
  };
  fManager->OnLostConnection = Ended;
  fManager->OnUnPairManager = Ended;
}

// Defined here, where the types held by the unique_ptr members are complete; the header merely
// declares them.
TDesktopLink::~TDesktopLink() = default;

// Gives one entry per matching profile, so a manager with two of them appears twice. Name stays
// empty until the desktop has announced it over a connection.
std::vector<TDesktop> TDesktopLink::DesktopsOf(const TTetheringManagerInfoList &Managers) {
  std::vector<TDesktop> Desktops;
  for (const auto &Manager : Managers)
    for (const auto &Profile : Manager.Profiles)
      if (Profile.ProfileGroup == cTolvaneGroup)
        Desktops.push_back({Manager, Profile, {}});
  return Desktops;
}

void TDesktopLink::Discover(const TDiscoveryOptions &Options) { fManager->DiscoverManagers(Options); }

std::vector<TDesktop> TDesktopLink::DiscoverAndWait(const TDiscoveryOptions &Options) {
  std::optional<std::vector<TDesktop>> Found;
  auto Previous = std::exchange(OnDesktopsFound, [&](const std::vector<TDesktop> &Desktops) { Found = Desktops; });
  Discover(Options);
  RunEventsUntil([&] { return Found.has_value(); }, Options.Timeout + std::chrono::seconds(2));
  OnDesktopsFound = std::move(Previous);
  return Found.value_or(std::vector<TDesktop>{});
}

// When admission fails the connection stays open, so after crNeedsCode or crWrongCode the caller
// can go on with AnswerCode on the same session.
TConnectResult TDesktopLink::Connect(const TDesktop &Desktop, const std::string &Code) {
  const auto Result = Visit(Desktop);
  return Result == TConnectResult::crConnected ? FollowBoard(Admit(Code)) : Result;
}

// Goes through the whole of Admit again, challenge included, rather than sending the code alone.
TConnectResult TDesktopLink::AnswerCode(const std::string &Code) {
  return fConnected ? FollowBoard(Admit(Code)) : TConnectResult::crRefused;
}

// An older desktop answers "unknown hint": the client then shows only what it draws.
TConnectResult TDesktopLink::FollowBoard(TConnectResult Result) {
  // Cleared first, so a failed admission leaves it false. fConnected is tested again because Admit
  // may run the event loop while waiting for the name, and the connection can end in that time.
  fFollowsBoard = false;
  if (Result == TConnectResult::crConnected && OnBoardView && fConnected)
    fFollowsBoard = fProfile->SendString(fConnected->Profile, cBoardFollowHint, {}).Applied();
  return Result;
}

// Proves the secret kept for this desktop, else asks for a code or answers it.
TConnectResult TDesktopLink::Admit(const std::string &Code) {
  using enum TAdmissionStatus;
  // Needs fConnected to be set, which Connect, AnswerCode and Reconnect see to. The challenge
  // supplies the board's id, under which the keyring files its secrets, and the certificate to
  // compare with the pinned one.
  const auto Challenge = fManager->Challenge(fConnected->Manager);
  if (!Challenge)
    return TConnectResult::crNoAnswer;
  if (Challenge->OpenBoard)
    return TConnectResult::crConnected;
  const QByteArray Device = fKeyring->DeviceId();
  if (const auto Secret = fKeyring->SecretFor(Challenge->BoardId)) {
    // Another certificate than the one that admitted us: no proof goes to whoever shows it.
    const QByteArray Pinned = fKeyring->CertificateFor(Challenge->BoardId);
    // Decided before amProof is sent, and the kept secret and certificate stay as they are. An
    // empty Pinned passes: that entry gets its certificate below, once the proof is accepted.
    if (!Pinned.isEmpty() && Pinned != Challenge->DesktopCertificate)
      return TConnectResult::crDesktopChanged;
    const auto Proved = fManager->Admit(fConnected->Manager, {TetherProtocol::TAdmitMethod::amProof, Device, *Secret, {}});
    if (!Proved.Answered)
      return TConnectResult::crNoAnswer;
    if (Proved.Status == asAdmitted) {
      // Kept from before encrypted sessions: the proof, bound to this certificate, vouches for it.
      if (Pinned.isEmpty())
        fKeyring->PinCertificate(Challenge->BoardId, Challenge->DesktopCertificate);
      return TConnectResult::crConnected;
    }
    // These two answers do not show the secret to be out of date, so it is kept. Any other status
    // but asAdmitted drops it, and the device goes on to ask for a code as a new one would.
    if (Proved.Status == asHeldOff)
      return TConnectResult::crHeldOff;
    if (Proved.Status == asCertificateChanged)
      return TConnectResult::crCertificateRefused;
    fKeyring->ForgetBoard(Challenge->BoardId); // the desktop forgot this device
  }
  // Asking again while the code is shown keeps the same code on the screen.
  const auto Asked = fManager->Admit(fConnected->Manager, {TetherProtocol::TAdmitMethod::amAsk, Device, {}, {}});
  fTriesLeft = Asked.TriesLeft;
  if (!Asked.Answered)
    return TConnectResult::crNoAnswer;
  if (Asked.Status == asAdmitted)
    return TConnectResult::crConnected;
  if (Asked.Status == asHeldOff)
    return TConnectResult::crHeldOff;
  if (Asked.Status == asBusy)
    return TConnectResult::crBusy;
  // The desktop has been asked by now, so its code is on the screen while the caller fetches it
  // from the user.
  if (Code.empty())
    return TConnectResult::crNeedsCode;
  const auto Answer = fManager->Admit(fConnected->Manager,
                                      {TetherProtocol::TAdmitMethod::amCode, Device, {}, QString::fromStdString(Code)});
  fTriesLeft = Answer.TriesLeft;
  if (!Answer.Answered)
    return TConnectResult::crNoAnswer;
  switch (Answer.Status) {
  case asAdmitted: {
    // The name may have come before Visit set fConnected; then it is in fLastName alone and
    // WaitForName returns it at once. Otherwise up to a second is spent on it, and an entry
    // without a name is kept if none comes. ForgetDesktops finds entries by this name.
    const std::string Name = fConnected->Name.empty() ? WaitForName(std::chrono::seconds(1)).value_or("") : fConnected->Name;
    // The certificate stored here is the one later admissions compare as Pinned.
    fKeyring->Remember(Challenge->BoardId, QString::fromStdString(Name), Answer.Secret, Challenge->DesktopCertificate);
    return TConnectResult::crConnected;
  }
  case asWrongCode:
    return TConnectResult::crWrongCode;
  case asHeldOff:
    return TConnectResult::crHeldOff;
  case asBusy:
    return TConnectResult::crBusy;
  default:
    return TConnectResult::crNeedsCode; // the code expired meanwhile: a new one is shown
  }
}

// The two-argument arg() fills both places in one pass, so a "%2" inside the path is not replaced
// by the reason.
std::optional<std::string> TDesktopLink::KeyringProblem() const {
  const auto Problem = fKeyring->Problem();
  if (!Problem)
    return std::nullopt;
  return QStringLiteral("cannot keep this desktop's secret in %1: %2").arg(fKeyring->Path(), *Problem).toStdString();
}

// Static, so it works on the keyring at the default path, not on one a link was given through
// KeyringPath.
int TDesktopLink::ForgetDesktops(const std::string &Name) { return TClientKeyring().Forget(QString::fromStdString(Name)); }

// Without a default label the compiler can warn when a new TConnectResult has no words here; the
// last return covers values outside the enumeration.
std::string ExplainConnect(TConnectResult Result) {
  switch (Result) {
  case TConnectResult::crConnected:
    return "connected";
  case TConnectResult::crRefused:
    return "the desktop could not be reached or turned the pairing down (an older or newer version?)";
  case TConnectResult::crNoProfile:
    return "the desktop does not take drawings";
  case TConnectResult::crNeedsCode:
    return "the desktop asks for the code shown on its screen";
  case TConnectResult::crWrongCode:
    return "the code was wrong; if it was typed as the desktop shows it, something between this device and the "
           "desktop relays the connection";
  case TConnectResult::crHeldOff:
    return "too many wrong codes: the desktop takes none from here for a minute";
  case TConnectResult::crBusy:
    return "the desktop is showing another device's code: try again shortly";
  case TConnectResult::crNoAnswer:
    return "the desktop did not answer about admission";
  case TConnectResult::crOldDesktop:
    return "the desktop is of an older version, without encrypted sessions: update the desktop";
  case TConnectResult::crOtherVersion:
    return "the desktop speaks another version of the protocol: update the older of the two";
  case TConnectResult::crDesktopChanged:
    return "the desktop shows another certificate than the one it admitted this device with: something may be "
           "relaying the connection, so nothing was sent; if the desktop was reinstalled, forget it on this device "
           "and enter its new code";
  case TConnectResult::crCertificateRefused:
    return "the desktop refuses this device's certificate, which is not the one it was admitted with: the presenter "
           "forgets this device on the desktop, then this device enters a new code";
  }
  return "unknown result";
}

TConnectResult TDesktopLink::Visit(const TDesktop &Desktop) {
  // Leave closes every session, so it is called just when connected: a session Reach has paired,
  // with fConnected still empty, survives for PairManager below.
  if (fConnected)
    Leave();
  // Reset before pairing, not after: the name, surface and ink words may arrive while the calls
  // below still wait, and a later reset would throw them away.
  fLastName.reset();
  fLastSurface.reset();
  fDrawsWidths = false;
  fInkSettled = false;
  fFollowsBoard = false;
  if (!fManager->PairManager(Desktop.Manager))
    return PairingRefused();
  if (!fProfile->Connect(Desktop.Profile)) {
    // Undoes the pairing, so a failed visit leaves no session behind.
    fManager->UnPairManager(Desktop.Manager);
    return TConnectResult::crNoProfile;
  }
  fConnected = Desktop;
  return TConnectResult::crConnected;
}

// Returns at once when the name is already in, and stops early when the connection ends.
std::optional<std::string> TDesktopLink::WaitForName(std::chrono::milliseconds Timeout) {
  RunEventsUntil([&] { return fLastName.has_value() || !fConnected; }, Timeout);
  return fLastName;
}

// The waits add up: five silent desktops at 1 s each take 5 s besides connecting. A desktop that
// cannot be visited keeps the Name it had, while one that stays silent gets an empty one.
void TDesktopLink::LearnNames(std::vector<TDesktop> &Desktops, std::chrono::milliseconds Timeout) {
  for (auto &Desktop : Desktops) {
    if (Visit(Desktop) != TConnectResult::crConnected)
      continue;
    Desktop.Name = WaitForName(Timeout).value_or("");
    Leave();
  }
}

std::optional<TDesktopSurface> TDesktopSurface::Parse(const std::string &Text) {
  std::istringstream In(Text);
  // The classic locale reads "1.5" with a point whatever the global locale is.
  In.imbue(std::locale::classic());
  TDesktopSurface Surface;
  // "1920 1080 1.5" passes, with or without trailing blanks; "1920 1080" and "1920 1080 1.5 x" do
  // not. The end is tested with eof(), since skipping blanks at the end of the text may itself set
  // the fail bit.
  if (!(In >> Surface.Width >> Surface.Height >> Surface.DevicePixelRatio) || !(In >> std::ws).eof())
    return std::nullopt;
  const auto Side = [](int Value) { return Value >= 1 && Value <= 65535; };
  // Writing the ratio test as a negated range refuses NaN as well, and a height of at least 1
  // keeps Aspect() from dividing by zero.
  if (!Side(Surface.Width) || !Side(Surface.Height) || !(Surface.DevicePixelRatio >= 0.1 && Surface.DevicePixelRatio <= 16))
    return std::nullopt;
  return Surface;
}

void TDesktopLink::ResourceReceived(const TRemoteResource &Resource) {
  if (Resource.Hint == cBoardViewHint && Resource.Value.DataType == TResourceType::rtStream) {
    if (OnBoardView)
      OnBoardView(Resource.Value.Bytes());
    return;
  }
  // Past this point the resources are strings; a stream under any other hint is ignored.
  if (Resource.Value.DataType != TResourceType::rtString)
    return;
  if (Resource.Hint == cBoardFollowHint) {
    // Cleared before the handler runs, so FollowsBoard() already answers false inside it.
    fFollowsBoard = false;
    if (OnBoardUnfollowed)
      OnBoardUnfollowed();
    return;
  }
  if (Resource.Hint == cDesktopSurfaceHint) {
    // It may come while Connect still waits: kept, as the name is, for Surface().
    const auto Surface = TDesktopSurface::Parse(Resource.Value.AsString());
    // A malformed text is refused and leaves the last good surface in place.
    if (!Surface) {
      Resource.Refuse(TResourceStatus::rsMalformed);
      return;
    }
    fLastSurface = Surface;
    if (OnSurfaceReceived)
      OnSurfaceReceived(*Surface);
    return;
  }
  if (Resource.Hint == cDesktopInkHint) {
    // Words not known here are skipped, so the list may grow. The flag can just be raised; Visit
    // and Reconnect lower it for a new connection.
    std::istringstream Words(Resource.Value.AsString());
    for (std::string Word; Words >> Word;)
      fDrawsWidths = fDrawsWidths || Word == cInkWidthsWord;
    return;
  }
  if (Resource.Hint != cDesktopNameHint)
    return;
  // Kept even while fConnected is empty, for WaitForName. The connected desktop's entry is changed
  // just when the identifiers match.
  fLastName = Resource.Value.AsString();
  if (fConnected && Resource.FromProfile.ManagerIdentifier == fConnected->Manager.ManagerIdentifier)
    fConnected->Name = *fLastName;
  if (OnNameReceived)
    OnNameReceived(*fLastName);
}

TSendResult TDesktopLink::Send(const TSceneAction &Action) {
  if (!fConnected)
    return {};
  fBuffer.Clear();
  if (!Action.Widths.empty() && !WidthsWelcome()) {
    // The copy is made just for a stroke whose widths must go, and leaves the caller's action
    // untouched.
    TSceneAction Plain = Action;
    Plain.Widths.clear();
    TScene::ActionToStream(Plain, fBuffer);
  } else {
    TScene::ActionToStream(Action, fBuffer);
  }
  // Writing leaves the position at the end of the data; sending starts from the beginning.
  fBuffer.SetPosition(0);
  return fProfile->SendStream(fConnected->Profile, cSceneUpdateHint, fBuffer);
}

// The desktop says what it draws just before its name, so once the name is in, whether it
// draws widths is known; a desktop of before names nothing and a second later counts as one
// that does not.
bool TDesktopLink::WidthsWelcome() {
  // The exchange allows one wait per connection: with a desktop that gives no name, the first
  // stroke with widths costs a second and later ones nothing.
  if (!fLastName && fConnected && !std::exchange(fInkSettled, true))
    (void)WaitForName(std::chrono::seconds(1));
  return fDrawsWidths;
}

TSendResult TDesktopLink::SendUndoStroke() {
  if (!fConnected)
    return {};
  return fProfile->SendString(fConnected->Profile, cUndoStrokeHint, {});
}

TConnectResult TDesktopLink::PairAt(const TTetheringManagerInfo &Where, std::optional<TDesktop> &Found) {
  Found.reset();
  if (!fManager->PairManager(Where))
    return PairingRefused();
  // Matched by address and port, because Where may carry no identifier: Reach sets none and
  // Reconnect clears it. On success the session stays paired, and the caller connects over it or
  // unpairs.
  for (const auto &Manager : fManager->PairedManagers()) {
    if (Manager.Address != Where.Address || Manager.TcpPort != Where.TcpPort)
      continue;
    if (const auto Desktops = DesktopsOf({Manager}); !Desktops.empty()) {
      Found = Desktops.front();
      return TConnectResult::crConnected;
    }
    fManager->UnPairManager(Manager);
  }
  return TConnectResult::crNoProfile;
}

TConnectResult TDesktopLink::PairingRefused() const {
  switch (fManager->PairingProblem()) {
  case TPairingProblem::ppPeerTooOld:
    return TConnectResult::crOldDesktop;
  case TPairingProblem::ppOtherVersion:
    return TConnectResult::crOtherVersion;
  case TPairingProblem::ppNone:
    break;
  }
  return TConnectResult::crRefused;
}

std::optional<TDesktop> TDesktopLink::Reach(const std::string &Address, std::uint16_t TcpPort) {
  if (fConnected)
    Leave();
  TTetheringManagerInfo Where;
  Where.Address = Address;
  Where.TcpPort = TcpPort;
  std::optional<TDesktop> Found;
  (void)PairAt(Where, Found);
  return Found;
}

TConnectResult TDesktopLink::Reconnect(const TDesktop &Desktop, bool &SameDesktop) {
  // Stays false on every early return. Once set below it holds even if admission then fails, so it
  // can be read alongside crNeedsCode.
  SameDesktop = false;
  if (fConnected)
    Leave();
  fLastName.reset();
  fLastSurface.reset();
  fDrawsWidths = false;
  fInkSettled = false;
  fFollowsBoard = false;
  // A desktop that restarted has a new identity: pair with whichever listens at the address.
  TTetheringManagerInfo Where = Desktop.Manager;
  Where.ManagerIdentifier.clear();
  std::optional<TDesktop> Found;
  if (const auto Result = PairAt(Where, Found); Result != TConnectResult::crConnected)
    return Result;
  if (!fProfile->Connect(Found->Profile)) {
    fManager->UnPairManager(Found->Manager);
    return TConnectResult::crNoProfile;
  }
  SameDesktop = Found->Manager.ManagerIdentifier == Desktop.Manager.ManagerIdentifier;
  // DesktopsOf leaves the name empty, so the known one is carried over until the desktop announces
  // it again; it also spares Admit the wait for a name.
  Found->Name = Desktop.Name;
  fConnected = Found;
  return FollowBoard(Admit({})); // a device admitted once proves itself again
}

std::uint32_t TDesktopLink::LastHandled() const { return fConnected ? fProfile->LastHandled(fConnected->Profile) : 0; }

// Status counts just for soAnswered; the other outcomes return before it is looked at.
std::string TDesktopLink::Explain(const TSendResult &Result) {
  switch (Result.Outcome) {
  case TSendOutcome::soNotSent:
    return "it was not sent: no connection to the desktop";
  case TSendOutcome::soNoAnswer:
    return "the desktop did not answer in time or the connection ended";
  case TSendOutcome::soQueued:
    return "it was sent without waiting for an answer";
  case TSendOutcome::soAnswered:
    break;
  }
  switch (Result.Status) {
  case TResourceStatus::rsApplied:
    return "the desktop applied it";
  case TResourceStatus::rsNotConnected:
    return "the desktop no longer knows this client's connection";
  case TResourceStatus::rsMalformed:
    return "the desktop could not read it";
  case TResourceStatus::rsFull:
    return "the desktop's drawing is full: clear it or undo first";
  case TResourceStatus::rsNotAllowed:
    return "the desktop does not allow it";
  case TResourceStatus::rsUnknownHint:
    return "the desktop does not take drawings of this kind";
  case TResourceStatus::rsFailed:
    return "the desktop failed while applying it";
  case TResourceStatus::rsNotAdmitted:
    return "the desktop has not admitted this device: enter the code it shows";
  case TResourceStatus::rsWatching:
    return "this device was admitted to watch the board, not to change it";
  }
  return "the desktop gave an unknown answer";
}

void TDesktopLink::Unpair() {
  if (!fConnected)
    return;
  // Copied before the reset destroys it. fConnected is emptied before unpairing, so an event
  // raised by that finds no connection in ConnectionEnded and OnConnectionLost stays silent.
  const TTetheringManagerInfo Manager = fConnected->Manager;
  fConnected.reset();
  fFollowsBoard = false;
  fManager->UnPairManager(Manager);
}

void TDesktopLink::Leave() {
  if (!fConnected)
    return;
  // Emptied first for the same reason as in Unpair: this side is leaving, so OnConnectionLost must
  // not be raised.
  fConnected.reset();
  fFollowsBoard = false;
  // Closing every session without an unpair message: the desktop sees a lost connection.
  fManager->SetEnabled(false);
  // Enabled again at once, so that the link can discover and pair anew.
  fManager->SetEnabled(true);
}

void TDesktopLink::ConnectionEnded(const TTetheringManagerInfo &Manager) {
  // Also drops a second event for the same ending, since the first one empties fConnected.
  if (!fConnected || Manager.ManagerIdentifier != fConnected->Manager.ManagerIdentifier)
    return;
  // Done before the handler runs, so it sees Connected() as false and a Reconnect from it does not
  // go through Leave.
  fConnected.reset();
  fFollowsBoard = false;
  if (OnConnectionLost)
    OnConnectionLost();
}
