// SPDX-License-Identifier: GPL-3.0-or-later
// Profile connections: asking, answering with what was handled, and the handler after.
#include "tether/LanConnects.h"

#include "tether/LanDelivery.h"
#include "tether/LanListener.h"
#include "tether/TetherCore.h"
#include "tether/TetherEvents.h"

using namespace TetherProtocol;

namespace {
/// Profile pairs one session may connect: as many as a manager announces.
constexpr std::size_t cMaxPairsPerSession = cMaxProfiles;
/// CONNECT frames a session not admitted may send in its life.
constexpr int cMaxUnadmittedConnects = 16;
} // namespace

TLanConnects::TLanConnects(TTetheringManagerCore &Core, TLanListener &Listener, const TLanDelivery &Delivery)
    : fCore(Core), fListener(Listener), fDelivery(Delivery) {}

void TLanConnects::RaiseAfterConnect(const TWireId &Local, const TTetheringProfileInfo &Remote) {
  if (const auto Profile = fCore.FindProfile(Local))
    TetherEvents::AfterConnect(*Profile->Profile, Remote);
}

void TLanConnects::Requested(TLanSession &Session, const TConnect &Request) {
  // Each pair a session connects is kept for its life, and each CONNECT raises a handler
  // that sends: both are bounded.
  const TLanSession::TConnection Pair{Request.To, Request.From.Id};
  if ((!Session.Connects(Pair) && Session.ConnectionCount() >= cMaxPairsPerSession) ||
      (!Session.MayChange() && Session.CountUnadmittedConnect() > cMaxUnadmittedConnects)) {
    Session.Report("too many profile connections");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Local = fCore.FindProfile(Request.To);
  TConnectStatus Status = TConnectStatus::csConnected;
  if (!Local)
    Status = TConnectStatus::csNoSuchProfile;
  else if (Local->Group != Request.From.Group)
    Status = TConnectStatus::csOtherGroup;
  Session.Write(EncodeConnected(
      {Request.From.Id, Request.To, Status, Status == TConnectStatus::csConnected ? fDelivery.LastStarted(Pair) : 0}));
  if (Status != TConnectStatus::csConnected)
    return;
  const auto Remote = ToProfileInfo(IdFromText(Session.Peer().ManagerIdentifier), Request.From);
  Session.AddConnection(Pair, Remote);
  if (!Session.Shadow())
    fCore.AddRemoteProfile(Remote);
  RaiseAfterConnect(Request.To, Remote);
}

void TLanConnects::Connect(const TWireId &Local, const TTetheringProfileInfo &Remote, TReply Reply) {
  auto *Session = fListener.SessionOf(Remote.ManagerIdentifier);
  const auto Profile = fCore.FindProfile(Local);
  const auto RemoteId = IdFromText(Remote.ProfileIdentifier);
  if (!Session || !Profile) {
    Settle(Reply, false);
    return;
  }
  const TLanSession::TConnection Pair{Local, RemoteId};
  if (Session->Connects(Pair)) {
    Settle(Reply, true);
    return;
  }
  Session->AwaitConnect(Pair, Remote, std::move(Reply));
  Session->Write(EncodeConnect({{Local, Profile->Group, Profile->Text}, RemoteId}));
}

void TLanConnects::Answered(TLanSession &Session, const TConnected &Answer) {
  const TLanSession::TConnection Pair{Answer.From, Answer.To};
  auto Waiting = Session.ConnectAnswered(Pair);
  if (!Waiting)
    return; // an answer nobody waits for any more
  auto &[Remote, Reply] = *Waiting;
  if (Answer.Status == TConnectStatus::csConnected) {
    fCore.SetPeerHandled(Pair, Answer.LastHandled);
    Session.AddConnection(Pair, Remote);
    RaiseAfterConnect(Answer.From, Remote);
  }
  Settle(Reply, Answer.Status == TConnectStatus::csConnected);
}

void TLanConnects::ForgetProfile(const TWireId &Local) {
  for (const auto &Session : fListener.Sessions())
    Session->ForgetProfile(Local);
  fCore.RemoveProfile(Local);
}
