// SPDX-License-Identifier: GPL-3.0-or-later
// What a client asks of a desktop's admission and what it hears back, in the manager's
// programming interface.
#pragma once

#include "admission/AdmissionGate.h"
#include "tether/Protocol.h"

#include <QByteArray>
#include <QString>

/// The listener's challenge, as a client sees it after pairing.
struct TBoardChallenge {
  QByteArray BoardId; ///< stable across the desktop's runs: the client keeps its secret under it
  bool OpenBoard = false;
  QByteArray DesktopCertificate; ///< SHA-256 of the certificate the desktop showed in this session
};

struct TAdmitRequest {
  TetherProtocol::TAdmitMethod Method = TetherProtocol::TAdmitMethod::amAsk;
  QByteArray DeviceId; ///< the client device's stable id, 16 bytes
  QByteArray Secret;   ///< for amProof
  QString Code;        ///< for amCode: the six digits the user read on the desktop's screen
};

struct TAdmitResult {
  bool Answered = false; ///< false: no session, no challenge, or no answer in time
  TAdmissionStatus Status = TAdmissionStatus::asWrongCode;
  int TriesLeft = 0;
  QByteArray Secret; ///< after a right code: the secret to keep for this board
};
