// SPDX-License-Identifier: GPL-3.0-or-later
// The "Connect…" panel's handlers.
#include "formConnect.h"

#include "ui/HandlerErrors.h"
#include "ui_formConnect.h"

#include <QSettings>

#include <algorithm>

QString OpenBoardSettingKey() { return QStringLiteral("Admission/OpenBoard"); }

TfrmConnect::TfrmConnect(TAdmissionGate &Gate, QWidget *Parent)
    : QWidget(Parent, Qt::Window), fUi(std::make_unique<Ui::frmConnect>()), fGate(Gate) {
  fUi->setupUi(this);
  fUi->chkOpenBoard->setChecked(fGate.OpenBoard());
  connect(fUi->btnForget, &QPushButton::clicked, this, Reported("btnForget.clicked", this, &TfrmConnect::btnForgetClick));
  connect(fUi->btnForgetAll, &QPushButton::clicked, this,
          Reported("btnForgetAll.clicked", this, &TfrmConnect::btnForgetAllClick));
  connect(fUi->chkOpenBoard, &QCheckBox::toggled, this,
          Reported("chkOpenBoard.toggled", this, &TfrmConnect::chkOpenBoardToggled));
  ListAdmitted();
}

TfrmConnect::~TfrmConnect() = default;

void TfrmConnect::Refresh(const TLinkFacts &Facts, const TTetheringManagerInfoList &Paired,
                          const TTetheringManagerInfoList &Waiting) {
  fUi->lblName->setText(QString::fromStdString(Facts.Name));
  QStringList Addresses;
  for (const auto &Address : Facts.Addresses)
    Addresses << QString::fromStdString(Address);
  fUi->lblAddresses->setText(Addresses.isEmpty() ? tr("no network") : Addresses.join(QStringLiteral(", ")));
  fUi->lblPorts->setText(tr("discovery UDP %1, sessions TCP %2").arg(Facts.DiscoveryPort).arg(Facts.TcpPort));
  fUi->lstConnected->clear();
  for (const auto &Manager : Paired) {
    const bool IsWaiting = std::any_of(Waiting.begin(), Waiting.end(), [&](const auto &Other) {
      return Other.ManagerIdentifier == Manager.ManagerIdentifier;
    });
    fUi->lstConnected->addItem(QStringLiteral("%1 (%2)%3")
                                   .arg(QString::fromStdString(Manager.ManagerText), QString::fromStdString(Manager.Address),
                                        IsWaiting ? tr(" \u2014 not admitted") : QString()));
  }
  fUi->chkOpenBoard->setChecked(fGate.OpenBoard());
  ListAdmitted();
}

void TfrmConnect::ListAdmitted() {
  fUi->lstAdmitted->clear();
  for (const auto &Device : fGate.Store().Devices()) {
    auto *Item = new QListWidgetItem(Device.Name.isEmpty() ? QString::fromLatin1(Device.Id.toHex()) : Device.Name,
                                     fUi->lstAdmitted);
    Item->setData(Qt::UserRole, Device.Id);
  }
  fUi->btnForget->setEnabled(fUi->lstAdmitted->count() > 0);
  fUi->btnForgetAll->setEnabled(fUi->lstAdmitted->count() > 0);
}

void TfrmConnect::btnForgetClick() {
  const QListWidgetItem *Item = fUi->lstAdmitted->currentItem();
  if (Item == nullptr && fUi->lstAdmitted->count() > 0)
    Item = fUi->lstAdmitted->item(0);
  if (Item == nullptr)
    return;
  fGate.Store().Forget(Item->data(Qt::UserRole).toByteArray());
  ListAdmitted();
  emit Changed();
}

void TfrmConnect::btnForgetAllClick() {
  fGate.Store().ForgetAll();
  ListAdmitted();
  emit Changed();
}

void TfrmConnect::chkOpenBoardToggled(bool Checked) {
  if (fGate.OpenBoard() == Checked)
    return;
  fGate.SetOpenBoard(Checked);
  QSettings().setValue(OpenBoardSettingKey(), Checked);
  emit Changed();
}
