// SPDX-License-Identifier: GPL-3.0-or-later
// Pairing: HELLO, WELCOME or REFUSE, the challenge that opens admission, and the events of
// managers paired and gone.
#include "tether/LanPairing.h"

#include "admission/AdmissionCrypto.h"

#include "tether/LanListener.h"
#include "tether/TetherCore.h"
#include "tether/TetherEvents.h"
#include "tether/WireForms.h"

#include <QHostAddress>

#include <cstdio>

using namespace TetherProtocol;

TLanPairing::TLanPairing(TTetheringManagerCore &Core, TLanListener &Listener) : fCore(Core), fListener(Listener) {}

void TLanPairing::Pair(const TTetheringManagerInfo &Manager, TReply Reply) {
  for (const auto &Session : fListener.Sessions()) {
    const auto &Peer = Session->Peer();
    const bool Same = Manager.ManagerIdentifier.empty()
                          ? Peer.Address == Manager.Address && Peer.TcpPort == Manager.TcpPort
                          : Peer.ManagerIdentifier == Manager.ManagerIdentifier;
    if (Session->State() == TLanSession::TState::ssReady && Same) {
      Settle(Reply, true); // already paired
      return;
    }
  }
  const QHostAddress Address(QString::fromStdString(Manager.Address));
  if (Address.isNull() || Manager.TcpPort == 0) {
    Settle(Reply, false);
    return;
  }
  fListener.AddOutgoing().ConnectTo(Address.toString(), Manager.TcpPort, IdFromText(Manager.ManagerIdentifier),
                                    std::move(Reply));
}

void TLanPairing::Connected(TLanSession &Session) {
  Session.Write(EncodeGreeting(TFrameType::ftHello, {fCore.Identity(), Session.Expected()}));
}

void TLanPairing::HandshakeEnded(TLanSession &Session) {
  // A manager of before encrypted sessions reads the ClientHello as a malformed frame and
  // closes: the likeliest reason by far.
  std::fprintf(stderr, "tether: %s ended the connection in the TLS handshake: it is probably of an older version "
                       "without encrypted sessions and needs an update\n",
               Session.PeerAddress().toLocal8Bit().constData());
  fCore.SetPairingProblem(TPairingProblem::ppPeerTooOld);
}

void TLanPairing::Greeting(TLanSession &Session, const TFrameView &Frame) {
  if (Session.Outgoing())
    Welcomed(Session, Frame);
  else
    Greet(Session, Frame);
}

void TLanPairing::Refuse(TLanSession &Session, TRefuseReason Reason) {
  Session.Write(EncodeRefuse({Reason, cVersion}));
  Session.CloseAfterWriting(TLanSession::TEnd::seLost);
}

void TLanPairing::Greet(TLanSession &Session, const TFrameView &Frame) {
  if (Frame.Type != TFrameType::ftHello) {
    Session.Report("first frame is not a greeting");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Version = GreetingVersion(Frame.Body);
  // A plain greeting comes from a client of before encrypted sessions: it hears our version
  // and says it must update.
  if ((Version && *Version != cVersion) || !Session.Encrypted()) {
    Refuse(Session, TRefuseReason::rrVersion);
    return;
  }
  const auto Hello = DecodeGreeting(Frame.Body);
  if (!Hello) {
    Session.Report("malformed greeting");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const TWireId Any{};
  if (Hello->Target != Any && Hello->Target != fCore.ManagerId) {
    Refuse(Session, TRefuseReason::rrWrongManager);
    return;
  }
  if (Hello->Identity.ManagerId == fCore.ManagerId) {
    Refuse(Session, TRefuseReason::rrSelf);
    return;
  }
  Session.Write(EncodeGreeting(TFrameType::ftWelcome, {fCore.Identity(), Hello->Identity.ManagerId}));
  // Every session starts with a challenge; a peer that never answers it may still connect
  // and hear the name, but its resources are refused.
  const auto Gate = fCore.Gate();
  const bool Open = !Gate || Gate->OpenBoard();
  Session.Challenged(ArrayOf<16>(Admission::RandomBytes(Admission::cNonceSize)), Open);
  if (Open)
    fListener.MakeRoomFor(Session.PeerAddress(), TLanListener::TPool::plAdmitted, &Session);
  const TWireId Board = Gate ? ArrayOf<16>(Gate->Store().BoardId()) : TWireId{};
  Session.Write(EncodeChallenge({Board, Session.ListenerNonce(), Open}));
  BecomeReady(Session, Hello->Identity);
}

void TLanPairing::Welcomed(TLanSession &Session, const TFrameView &Frame) {
  if (Frame.Type == TFrameType::ftRefuse) {
    const auto Refusal = DecodeRefuse(Frame.Body);
    if (Refusal && Refusal->Reason == TRefuseReason::rrVersion) {
      std::fprintf(stderr, "tether: %s speaks version %d of the protocol, this program %d: update the older one\n",
                   Session.PeerAddress().toLocal8Bit().constData(), Refusal->Version, cVersion);
      fCore.SetPairingProblem(TPairingProblem::ppOtherVersion);
    } else {
      std::fprintf(stderr, "tether: %s refused the pairing (reason %d)\n", Session.PeerAddress().toLocal8Bit().constData(),
                   Refusal ? static_cast<int>(Refusal->Reason) : -1);
    }
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Welcome = Frame.Type == TFrameType::ftWelcome ? DecodeGreeting(Frame.Body) : std::nullopt;
  const TWireId Any{};
  if (!Welcome || Welcome->Target != fCore.ManagerId ||
      (Session.Expected() != Any && Welcome->Identity.ManagerId != Session.Expected())) {
    Session.Report("bad welcome");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  BecomeReady(Session, Welcome->Identity);
  Session.SettlePairing();
}

void TLanPairing::BecomeReady(TLanSession &Session, const TWireIdentity &Identity) {
  auto Info = ManagerInfoOf(Identity, Session.PeerAddress());
  // A manager that pairs again replaces its old session; the old one ends without an event.
  // A greeting that reuses the id of an admitted peer replaces nothing until it proves
  // itself: anyone can read an id off the network.
  if (auto *Old = fListener.SessionOf(Info.ManagerIdentifier)) {
    if (!Session.Admitted() && Old->Admitted()) {
      Session.BecomeShadow(Info);
      return;
    }
    Old->Close(TLanSession::TEnd::seStopped);
  }
  Session.BecomeReady(Info);
  fCore.AddPaired(Info);
  TetherEvents::Paired(fCore, Info);
}

void TLanPairing::TakeOver(TLanSession &Session) {
  const auto Info = Session.Peer();
  if (auto *Old = fListener.SessionOf(Info.ManagerIdentifier))
    Old->Close(TLanSession::TEnd::seStopped);
  Session.TakeOver();
  fCore.AddPaired(Info);
  for (const auto &[Id, Remote] : Session.RemoteProfiles())
    fCore.AddRemoteProfile(Remote);
  TetherEvents::Paired(fCore, Info);
}

void TLanPairing::Unpair(const std::string &ManagerIdentifier) {
  if (auto *Session = fListener.SessionOf(ManagerIdentifier)) {
    Session->Write(EncodeEmpty(TFrameType::ftUnpair));
    Session->CloseAfterWriting(TLanSession::TEnd::seUnpairedHere);
  }
}

void TLanPairing::Ended(const TLanSession &Session) {
  const auto Info = Session.Peer();
  if (Session.Shadow())
    return; // never listed, so nobody to tell
  // Never paired, or still paired through a newer session: nobody to tell. A session that a
  // newer one replaces closes before the newer one is ready.
  if (Info.ManagerIdentifier.empty() || fListener.SessionOf(Info.ManagerIdentifier))
    return;
  fCore.RemovePaired(Info.ManagerIdentifier);
  if (Session.End() == TLanSession::TEnd::seUnpairedByPeer)
    TetherEvents::Unpaired(fCore, Info);
  else if (Session.End() == TLanSession::TEnd::seLost)
    TetherEvents::Lost(fCore, Info);
}
