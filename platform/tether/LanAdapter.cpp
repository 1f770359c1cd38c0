// SPDX-License-Identifier: GPL-3.0-or-later
// The LAN adapter: its parts started and stopped together, and what each frame of a ready
// session is for. Runs on the communication thread only; never blocks it.
#include "tether/LanAdapter.h"

#include "tether/TetherCore.h"

using namespace TetherProtocol;

// Routes what happens on each LAN session to the part that deals with it. The listener gets this
// object as the owner of its sessions; while a session is greeting, its frames go to pairing, and
// afterwards SessionFrame picks the part by frame type and closes the session on a frame it cannot
// accept. Members are built in declaration order, so the listener, pairing and delivery exist
// before the parts that take references to them.
TLanAdapter::TLanAdapter(TTetheringManagerCore &Core)
    : fCore(Core), fDiscovery(Core), fListener(Core, *this), fPairing(Core, fListener),
      fAdmission(Core, fListener, fPairing), fDelivery(Core, fListener), fConnects(Core, fListener, fDelivery) {}

TLanAdapter::~TLanAdapter() = default;

void TLanAdapter::Start() {
  // Stopping first makes a repeated Start a restart, and leaves both ports reported as 0 when no
  // network is wanted.
  Stop();
  if (!fCore.WantsNetwork())
    return;
  const auto DiscoveryPort = fDiscovery.Listen();
  fCore.SetBoundPorts(DiscoveryPort, fListener.Listen());
}

void TLanAdapter::Stop() {
  fListener.Stop();
  fDiscovery.Stop();
  fAdmission.Stop();
  fCore.SetBoundPorts(0, 0);
}

void TLanAdapter::Shutdown() {
  Stop();
  fListener.DropClosed();
}

bool TLanAdapter::BoardOpen() const { return fCore.BoardOpen(); }

void TLanAdapter::SessionConnected(TLanSession &Session) { fPairing.Connected(Session); }

void TLanAdapter::SessionHandshakeEnded(TLanSession &Session) { fPairing.HandshakeEnded(Session); }

// The session is still handed to pairing after Remove, so Remove must take it off the list without
// destroying it.
void TLanAdapter::SessionClosed(TLanSession &Session) {
  fDelivery.Ended(Session);
  fListener.Remove(Session);
  fPairing.Ended(Session);
}

namespace {
// Decodes a frame's body and hands it on; false when it is malformed or not for this side.
template <typename TDecoded, typename F> bool Take(std::optional<TDecoded> Decoded, F &&Handle) {
  // An empty optional means Handle is not called; otherwise the decoded value lives only until
  // Handle returns.
  if (!Decoded)
    return false;
  Handle(*Decoded);
  return true;
}
} // namespace

void TLanAdapter::SessionFrame(TLanSession &Session, const TFrameView &Frame) {
  if (Session.State() == TLanSession::TState::ssGreeting) {
    fPairing.Greeting(Session, Frame);
    return;
  }
  const bool Client = Session.Outgoing();
  bool Valid = true;
  switch (Frame.Type) {
  case TFrameType::ftConnect:
    Valid = Take(DecodeConnect(Frame.Body), [&](const TConnect &Request) { fConnects.Requested(Session, Request); });
    break;
  case TFrameType::ftConnected:
    Valid = Take(DecodeConnected(Frame.Body), [&](const TConnected &Answer) { fConnects.Answered(Session, Answer); });
    break;
  case TFrameType::ftResource:
    Valid = Take(DecodeResource(Frame.Body),
                 [&](const TResourceView &Resource) { fDelivery.Arrived(Session, Resource); });
    break;
  case TFrameType::ftAck:
    Valid = Take(DecodeAck(Frame.Body), [&](const TAck &Ack) { Session.Acked(Ack); });
    break;
  case TFrameType::ftUnpair:
    // An unpair from a peer that may change nothing clears nothing: it is only a goodbye.
    Session.Close(Session.MayChange() ? TLanSession::TEnd::seUnpairedByPeer : TLanSession::TEnd::seLost);
    break;
  case TFrameType::ftChallenge:
    // For a frame from the wrong side the body is not even decoded: the empty optional makes Take
    // fail, and the session ends as for a malformed body. Challenge and admission are taken on
    // outgoing sessions, admit on incoming ones.
    Valid = Take(Client ? DecodeChallenge(Frame.Body) : std::nullopt,
                 [&](const TChallenge &Challenge) { fAdmission.ChallengeArrived(Session, Challenge); });
    break;
  case TFrameType::ftAdmit:
    Valid = Take(Client ? std::nullopt : DecodeAdmit(Frame.Body),
                 [&](const TAdmit &Request) { fAdmission.Requested(Session, Request); });
    break;
  case TFrameType::ftAdmission:
    Valid = Take(Client ? DecodeAdmission(Frame.Body) : std::nullopt,
                 [&](const TAdmission &Answer) { fAdmission.Answered(Session, Answer); });
    break;
  case TFrameType::ftPing:
    break;
  // These are not accepted once the greeting state is over.
  case TFrameType::ftHello:
  case TFrameType::ftWelcome:
  case TFrameType::ftRefuse:
    Valid = false;
    break;
  }
  if (!Valid) {
    Session.Report("malformed frame");
    Session.Close(TLanSession::TEnd::seLost);
  }
}
