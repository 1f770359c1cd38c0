// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmConnect: the non-modal "Connect…" panel of the desktop.
#pragma once

#include "LinkStatus.h"
#include "admission/AdmissionGate.h"
#include "tether/TetherTypes.h"

#include <QWidget>

#include <memory>

namespace Ui {
class frmConnect;
}

/// The QSettings key of "Anyone on the network may draw", read by the window at start.
[[nodiscard]] QString OpenBoardSettingKey();

/// Shows where devices reach this desktop, the devices connected now (admitted or waiting)
/// and those admitted; forgets one or all of them; and sets "Anyone on the network may draw",
/// which is kept for later runs.
class TfrmConnect final : public QWidget {
  Q_OBJECT

public:
  explicit TfrmConnect(TAdmissionGate &Gate, QWidget *Parent = nullptr);
  ~TfrmConnect() override;

  /// Fills the panel; Waiting are the connected managers not admitted.
  void Refresh(const TLinkFacts &Facts, const TTetheringManagerInfoList &Paired, const TTetheringManagerInfoList &Waiting);

  void btnForgetClick();
  void btnForgetAllClick();
  void chkOpenBoardToggled(bool Checked);

signals:
  /// The admitted devices or the open-board setting changed.
  void Changed();

private:
  void ListAdmitted();

  std::unique_ptr<Ui::frmConnect> fUi;
  TAdmissionGate &fGate;
};
