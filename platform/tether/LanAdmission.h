// SPDX-License-Identifier: GPL-3.0-or-later
// Admission over the LAN, both sides: the listener answers ADMIT through its gate and shows
// the codes waiting; the client reads the challenge and asks, answers a code or proves its
// secret. Runs on the communication thread; internal to the tethering layer.
#pragma once

#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TLanListener;
class TLanPairing;
class TTetheringManagerCore;

class TLanAdmission {
public:
  TLanAdmission(TTetheringManagerCore &Core, TLanListener &Listener, TLanPairing &Pairing);
  ~TLanAdmission();
  TLanAdmission(const TLanAdmission &) = delete;
  TLanAdmission &operator=(const TLanAdmission &) = delete;

  /// Stops watching the codes on show.
  void Stop();

  // --- listener ---
  void Requested(TLanSession &Session, const TetherProtocol::TAdmit &Request);
  /// Paired managers whose sessions may change nothing yet.
  [[nodiscard]] TTetheringManagerInfoList WaitingManagers() const;
  /// Paired managers whose sessions may change things.
  [[nodiscard]] TTetheringManagerInfoList AdmittedManagers() const;
  /// Ends the sessions that proved to be DeviceId, which was forgotten: each peer hears an
  /// unpair, and no handler of theirs runs any more. The managers whose sessions ended.
  TTetheringManagerInfoList EndSessionsOf(const QByteArray &DeviceId);
  /// The device the live session of that manager proved to be; empty when none did.
  [[nodiscard]] QByteArray DeviceOf(const std::string &ManagerIdentifier) const;

  // --- client ---
  void Challenge(const std::string &ManagerIdentifier, TChallengeReply Reply);
  void ChallengeArrived(TLanSession &Session, const TetherProtocol::TChallenge &Challenge);
  void Admit(const std::string &ManagerIdentifier, const TAdmitRequest &Request, TAdmitReply Reply);
  void Answered(TLanSession &Session, const TetherProtocol::TAdmission &Answer);

private:
  void MarkAdmitted(TLanSession &Session);
  /// Raises OnAdmissionCode when the codes on show changed, and watches them for expiry.
  void NotifyCode();
  void SendAdmits(TLanSession &Session);
  /// The outgoing session of a listed manager, if any.
  [[nodiscard]] TLanSession *ClientSession(const std::string &ManagerIdentifier) const;

  TTetheringManagerCore &fCore;
  TLanListener &fListener;
  TLanPairing &fPairing;
  std::vector<TPendingCode> fShownCodes;
  std::shared_ptr<std::atomic<bool>> fCodeTelling = std::make_shared<std::atomic<bool>>(false); // one queued at a time
  std::unique_ptr<QTimer> fCodeTimer;
};
