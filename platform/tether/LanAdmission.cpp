// SPDX-License-Identifier: GPL-3.0-or-later
// Admission: ADMIT and ADMISSION with their proofs, the codes on show, and ending the
// sessions of a forgotten device.
#include "tether/LanAdmission.h"

#include "admission/AdmissionCrypto.h"
#include "admission/CodeExchange.h"

#include "tether/LanListener.h"
#include "tether/LanPairing.h"
#include "tether/TetherCore.h"
#include "tether/TetherEvents.h"
#include "tether/WireForms.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace TetherProtocol;

// Carries a client's request to be admitted from its queue to the listener's gate and back. On the
// client, Admit queues a request and SendAdmits sends it once the challenge is known; on the
// listener, Requested lets the gate judge it, answers, and marks the session admitted. A code
// takes two round trips, an exchange of shares and then a confirmation, while the same pending
// request stays awaited. Both ends must build the exchange data from the same values in the same
// order.
TLanAdmission::TLanAdmission(TTetheringManagerCore &Core, TLanListener &Listener, TLanPairing &Pairing)
    : fCore(Core), fListener(Listener), fPairing(Pairing) {}

TLanAdmission::~TLanAdmission() = default;

// Only the timer goes; fShownCodes stays, so a later NotifyCode with codes still on show starts a
// new timer.
void TLanAdmission::Stop() { fCodeTimer.reset(); }

void TLanAdmission::Requested(TLanSession &Session, const TAdmit &Request) {
  const auto Gate = fCore.Gate();
  // These defaults are the answer when the core has no gate: any method is then answered
  // asAdmitted.
  TAdmission Reply{static_cast<std::uint8_t>(TAdmissionStatus::asAdmitted), 0};
  TAdmissionGate::TAnswer Answer{TAdmissionStatus::asAdmitted};
  // A shadow session does not take this shortcut, even when admitted, and neither does a code or a
  // proof: those go to the gate.
  if (Gate && !Session.Shadow() && Session.Admitted() && Request.Method == TAdmitMethod::amAsk) {
    // already admitted: asking again shows no code
  } else if (Gate) {
    // The order is board, device, listener's nonce, client's nonce, listener's fingerprint,
    // client's fingerprint. SendAdmits fills in the same six from the other end, so its peer
    // fingerprint stands where the local one stands here; change both together.
    const Admission::TExchange Exchange{Gate->Store().BoardId(),        BytesOf(Request.Device),
                                        BytesOf(Session.ListenerNonce()), BytesOf(Request.Nonce),
                                        Session.LocalFingerprint(),       Session.PeerFingerprint()};
    const QString Address = Session.PeerAddress();
    switch (Request.Method) {
    case TAdmitMethod::amAsk:
      Answer = Gate->Ask(Address, Exchange.DeviceId, QString::fromStdString(Session.Peer().ManagerText));
      break;
    case TAdmitMethod::amOldCode:
      Answer = {TAdmissionStatus::asOldCodeAnswer};
      std::fprintf(stderr, "tether: %s answered a code the way of before the code exchange: refused unchecked\n",
                   Address.toLocal8Bit().constData());
      break;
    case TAdmitMethod::amCode: {
      const QByteArray Share = BytesOf(Request.Share);
      // A malformed share ends the session before the gate sees it, and no ADMISSION is written.
      if (!Admission::IsShare(Share)) {
        Session.Report("malformed code exchange");
        Session.Close(TLanSession::TEnd::seLost);
        return;
      }
      const auto Exchanged = Gate->ExchangeCode(Address, Exchange, Share);
      Answer = Exchanged.Answer;
      // With any other status the reply carries no share and no confirmation.
      if (Answer.Status == TAdmissionStatus::asCodeExchanged) {
        Reply.Share = ArrayOf<65>(Exchanged.Share);
        Reply.Mac = ArrayOf<32>(Exchanged.Confirmation);
      }
      break;
    }
    case TAdmitMethod::amConfirm:
      // The exchange is rebuilt from this frame's own nonce, which is why the client repeats the
      // nonce it sent with its share.
      Answer = Gate->ConfirmCode(Address, Exchange, BytesOf(Request.Mac));
      break;
    case TAdmitMethod::amProof:
      Answer = Gate->Prove(Address, Exchange, BytesOf(Request.Mac));
      if (Answer.Status == TAdmissionStatus::asCertificateChanged)
        std::fprintf(stderr,
                     "tether: %s, admitted as \"%s\", shows another certificate than the one it was admitted with: "
                     "refused; forget the device to admit it again\n",
                     Address.toLocal8Bit().constData(), Session.Peer().ManagerText.c_str());
      break;
    }
  }
  Reply.Status = static_cast<std::uint8_t>(Answer.Status);
  // The wire field is one byte: clamping turns 300 into 255 and -1 into 0, where a bare cast would
  // give 44 and 255.
  Reply.TriesLeft = static_cast<std::uint8_t>(std::clamp(Answer.TriesLeft, 0, 255));
  Session.Write(EncodeAdmission(Reply));
  if (Answer.Status == TAdmissionStatus::asAdmitted) {
    // Asking proves no device, so only the other methods record the device id on the session.
    if (Request.Method != TAdmitMethod::amAsk)
      Session.ProvedAs(BytesOf(Request.Device));
    MarkAdmitted(Session);
  }
  // The gate call above may have added or removed a code on show.
  NotifyCode();
}

void TLanAdmission::MarkAdmitted(TLanSession &Session) {
  // Read before Admit and TakeOver, which can change what it tests. A shadow counts as not
  // admitted before, so room is made and the event raised when it takes over, but not again when
  // an admitted session proves itself once more.
  const bool Was = Session.Admitted() && !Session.Shadow();
  Session.Admit();
  if (Session.Shadow())
    fPairing.TakeOver(Session);
  if (Was)
    return;
  fListener.MakeRoomFor(Session.PeerAddress(), TLanListener::TPool::plAdmitted, &Session);
  TetherEvents::Admitted(fCore, Session.Peer());
}

TTetheringManagerInfoList TLanAdmission::WaitingManagers() const {
  TTetheringManagerInfoList Waiting;
  for (const auto &Session : fListener.Sessions())
    if (Session->State() == TLanSession::TState::ssReady && !Session->MayChange())
      Waiting.push_back(Session->Peer());
  return Waiting;
}

TTetheringManagerInfoList TLanAdmission::AdmittedManagers() const {
  TTetheringManagerInfoList Admitted;
  for (const auto &Session : fListener.Sessions())
    if (Session->Listed() && Session->MayChange())
      Admitted.push_back(Session->Peer());
  return Admitted;
}

// The result is also empty when the manager is listed but its session has proved no device.
QByteArray TLanAdmission::DeviceOf(const std::string &ManagerIdentifier) const {
  for (const auto &Session : fListener.Sessions())
    if (!Session->Outgoing() && Session->Listed() && Session->Peer().ManagerIdentifier == ManagerIdentifier)
      return Session->DeviceId();
  return {};
}

TTetheringManagerInfoList TLanAdmission::EndSessionsOf(const QByteArray &DeviceId) {
  TTetheringManagerInfoList Ended;
  // Matches are collected first because closing a session can remove it from the listener's list,
  // which would upset a loop still walking it. An empty DeviceId matches nothing; otherwise it
  // would equal that of sessions that proved no device.
  std::vector<TLanSession *> Matching;
  for (const auto &Session : fListener.Sessions())
    if (!Session->Outgoing() && Session->State() != TLanSession::TState::ssClosed && !DeviceId.isEmpty() &&
        Session->DeviceId() == DeviceId)
      Matching.push_back(Session.get());
  for (auto *Session : Matching) {
    // Sessions not listed are ended too, but are left out of the result.
    if (Session->Listed())
      Ended.push_back(Session->Peer());
    // Closed now: nothing more is read from it, and handlers of its resources still queued
    // do not run.
    Session->Write(EncodeEmpty(TFrameType::ftUnpair));
    Session->CloseAfterWriting(TLanSession::TEnd::seUnpairedHere);
  }
  return Ended;
}

void TLanAdmission::NotifyCode() {
  const auto Gate = fCore.Gate();
  // Any change of the codes on show is told, with the newest: the window lists them all.
  auto Codes = Gate ? Gate->PendingCodes() : std::vector<TPendingCode>{};
  if (Codes != fShownCodes) {
    fShownCodes = std::move(Codes);
    TetherEvents::AdmissionCode(fCore, fCodeTelling);
  }
  // While a code is on show, look now and then whether it expired.
  if (!fShownCodes.empty() && !fCodeTimer) {
    fCodeTimer = std::make_unique<QTimer>();
    // The timer is also the connection's context, so the lambda holding this goes away with it.
    QObject::connect(fCodeTimer.get(), &QTimer::timeout, fCodeTimer.get(), [this] { NotifyCode(); });
    fCodeTimer->start(fCore.Settings.Timeouts.CodeCheck);
  } else if (fShownCodes.empty() && fCodeTimer) {
    // After release the pointer is null, so the next code on show gets a new timer.
    fCodeTimer.release()->deleteLater(); // may be inside its own signal
  }
}

TLanSession *TLanAdmission::ClientSession(const std::string &ManagerIdentifier) const {
  auto *Session = fListener.SessionOf(ManagerIdentifier);
  return Session && Session->Outgoing() ? Session : nullptr;
}

void TLanAdmission::Challenge(const std::string &ManagerIdentifier, TChallengeReply Reply) {
  if (auto *Session = ClientSession(ManagerIdentifier))
    Session->AwaitChallenge(std::move(Reply));
  else
    SettleWith(Reply, std::optional<TBoardChallenge>{});
}

// The challenge is stored first, because SendAdmits does nothing without one; requests queued
// earlier go out now.
void TLanAdmission::ChallengeArrived(TLanSession &Session, const TChallenge &Challenge) {
  Session.ChallengeArrived(Challenge);
  SendAdmits(Session);
}

void TLanAdmission::Admit(const std::string &ManagerIdentifier, const TAdmitRequest &Request, TAdmitReply Reply) {
  auto *Session = ClientSession(ManagerIdentifier);
  // The id must have its exact size because it is copied into a fixed array of the frame. A
  // request that fails here is settled at once with a default result and never queued.
  if (!Session || Request.DeviceId.size() != Admission::cIdSize) {
    SettleWith(Reply, TAdmitResult{});
    return;
  }
  Session->QueueAdmit(Request, std::move(Reply));
  SendAdmits(*Session);
}

void TLanAdmission::SendAdmits(TLanSession &Session) {
  if (!Session.Challenge())
    return;
  const auto &Challenge = *Session.Challenge();
  Session.SendAdmits([&](TPendingAdmit &Pending) {
    TAdmit Frame{ArrayOf<16>(Pending.Request.DeviceId), ArrayOf<16>(Admission::RandomBytes(Admission::cNonceSize)),
                 Pending.Request.Method, {}};
    const Admission::TExchange Exchange{BytesOf(Challenge.Board), Pending.Request.DeviceId, BytesOf(Challenge.Nonce),
                                        BytesOf(Frame.Nonce),     Session.PeerFingerprint(),  Session.LocalFingerprint()};
    if (Frame.Method == TAdmitMethod::amProof) {
      Frame.Mac = ArrayOf<32>(Admission::SessionProof(Pending.Request.Secret, Exchange));
    } else if (Frame.Method == TAdmitMethod::amCode) {
      // The exchange and its nonce are kept with the pending request: Answered needs the first to
      // finish and confirm, the second to repeat in the confirmation.
      Pending.Exchange =
          Admission::TCodeExchange::Start(Admission::TCodeExchange::TRole::crClient, Pending.Request.Code, Exchange);
      Pending.Nonce = Frame.Nonce;
      // Without an exchange (the library failed) an all-zero share is refused by the desktop.
      if (Pending.Exchange)
        Frame.Share = ArrayOf<65>(Pending.Exchange->Share());
    }
    return Frame;
  });
}

void TLanAdmission::Answered(TLanSession &Session, const TAdmission &Answer) {
  auto *Awaited = Session.AwaitedAdmit();
  if (!Awaited)
    return; // an answer nobody waits for any more
  const auto Status = static_cast<TAdmissionStatus>(Answer.Status);
  // The request is only looked at here, not taken off the session, so the answer to the
  // confirmation finds it again. Finish is tested last, so an unexpected or repeated share does
  // not touch the exchange.
  if (Status == TAdmissionStatus::asCodeExchanged) {
    // The desktop's half: only an exchange this side opened and has not confirmed takes it.
    if (Awaited->Request.Method != TAdmitMethod::amCode || Awaited->Confirming || !Awaited->Exchange ||
        !Awaited->Exchange->Finish(BytesOf(Answer.Share))) {
      Session.Report("malformed code exchange");
      Session.Close(TLanSession::TEnd::seLost);
      return;
    }
    // This side's confirmation goes out only to a desktop that confirmed the same code: one
    // that did not learns nothing from it but that its guess was wrong.
    Awaited->DesktopConfirmed = Awaited->Exchange->Confirms(BytesOf(Answer.Mac));
    // This frame is sent even when the desktop did not confirm, then without a computed Mac,
    // because the listener's answer to it is what ends the wait.
    TAdmit Confirm{ArrayOf<16>(Awaited->Request.DeviceId), Awaited->Nonce, TAdmitMethod::amConfirm, {}};
    if (Awaited->DesktopConfirmed)
      Confirm.Mac = ArrayOf<32>(Awaited->Exchange->Confirmation());
    Awaited->Confirming = true;
    Session.Write(EncodeAdmit(Confirm));
    return;
  }
  // Any other status is final and takes the request off the session.
  auto Pending = Session.AdmissionAnswered();
  TAdmitResult Result{true, Status, Answer.TriesLeft, {}};
  // After a confirmation, asAdmitted yields the secret only if DesktopConfirmed was set; otherwise
  // the caller gets asWrongCode and an empty secret, whatever the listener said.
  if (Pending->Request.Method == TAdmitMethod::amCode && Status == TAdmissionStatus::asAdmitted && Pending->Confirming) {
    // Admitted without the desktop's confirmation would be a desktop without the code.
    if (Pending->DesktopConfirmed)
      Result.Secret = Pending->Exchange->Secret();
    else
      Result.Status = TAdmissionStatus::asWrongCode;
  }
  SettleWith(Pending->Reply, std::move(Result));
  // With the answered request gone, a request queued behind it can be sent.
  SendAdmits(Session);
}
