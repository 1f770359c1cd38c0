// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmConnect: the non-modal "Connect…" panel of the desktop.
#pragma once

#include "LinkStatus.h"
#include "admission/AdmissionGate.h"
#include "tether/TetherTypes.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class TWebServer;
class TQrCodeView;
class QComboBox;
class QScrollArea;
class QLabel;
class QRadioButton;

namespace Ui {
class frmConnect;
}

/// The QSettings key of "Anyone on the network may draw", read by the window at start.
[[nodiscard]] QString OpenBoardSettingKey();
/// Whether settings are kept (QSettings) for later runs: not when the environment names no
/// config folder; they then last for this run only.
[[nodiscard]] bool SettingsKept();

/// Shows the drawing page's link as a QR code and as text (a fresh token each time it opens,
/// revoked when it closes), where devices reach this desktop, the devices connected now (admitted or waiting)
/// and those admitted; forgets one or all of them; and sets "Anyone on the network may draw",
/// which is kept for later runs.
class TfrmConnect final : public QWidget {
  Q_OBJECT

public:
  /// Web is the drawing page's server, or none when it is off; WebAddress, when set, is the
  /// only address the link names.
  explicit TfrmConnect(TAdmissionGate &Gate, TWebServer *Web = nullptr, QString WebAddress = {},
                       QWidget *Parent = nullptr);
  ~TfrmConnect() override;

  /// Fills the panel; Waiting are the connected managers not admitted.
  void Refresh(const TLinkFacts &Facts, const TTetheringManagerInfoList &Paired, const TTetheringManagerInfoList &Waiting);

  void btnForgetClick();
  void btnForgetAllClick();
  void chkOpenBoardToggled(bool Checked);
  void cmbWebAddressChanged();
  /// Draw or Watch was chosen: the code for it shows.
  void rdoWatchToggled(bool Checked);

  /// The link the QR code shows now (to draw, or to watch when Watch is chosen); empty when
  /// there is none.
  [[nodiscard]] QString WebLinkText() const;
  [[nodiscard]] TQrCodeView &qrWebLink() const;
  [[nodiscard]] QRadioButton &rdoWatch() const;
  [[nodiscard]] QComboBox &cmbWebAddress() const;
  /// The panel's contents, which scroll when the screen is too small for them.
  [[nodiscard]] QScrollArea &scrConnect() const;

  /// Takes the size the contents ask for, but no more than Available (a screen's free area,
  /// less room for the window's frame): all of it shows when it fits, and it scrolls when not.
  void FitTo(const QRect &Available);

signals:
  /// The admitted devices or the open-board setting changed.
  void Changed();
  /// Forget or Forget All took these devices out of the store; their open sessions are still
  /// to be ended.
  void Forgotten(const QList<QByteArray> &DeviceIds);

protected:
  void showEvent(QShowEvent *Event) override;
  void hideEvent(QHideEvent *Event) override;

private:
  void ListAdmitted();
  void ShowWebLink();

  std::unique_ptr<Ui::frmConnect> fUi;
  TAdmissionGate &fGate;
  TWebServer *fWeb;
  QTimer fTokenTimer; // a token that lapses while the panel is open is replaced
  bool fFitted = false; // fitted to its screen when first shown; then the user's size stays
};
