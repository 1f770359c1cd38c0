// SPDX-License-Identifier: GPL-3.0-or-later
// The "Connect…" panel's handlers.
#include "formConnect.h"

#include "DeviceName.h"
#include "WebLink.h"
#include "admission/SecretFile.h"
#include "ui/HandlerErrors.h"
#include "ui_formConnect.h"
#include "web/WebServer.h"

#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace {
/// Room left on the screen for the window manager's frame around the panel.
constexpr QMargins cFrameRoom{8, 40, 8, 8};
} // namespace

// The main window reads this key at start and chkOpenBoardToggled writes it. Both go through this
// function, so the two sides cannot drift apart.
QString OpenBoardSettingKey() { return QStringLiteral("Admission/OpenBoard"); }

bool SettingsKept() { return Admission::ConfigHome().has_value(); }

// Gate is kept by reference and Web as a plain pointer, so both must outlive the panel. Web may be
// null, and each use of fWeb has to check for that. Initial values go into the widgets before
// their signals are connected, so filling the panel runs none of the change handlers.
TfrmConnect::TfrmConnect(TAdmissionGate &Gate, TWebServer *Web, QString WebAddress, QWidget *Parent)
    : QWidget(Parent, Qt::Window), fUi(std::make_unique<Ui::frmConnect>()), fGate(Gate), fWeb(Web) {
  fUi->setupUi(this);
  fUi->cmbWebAddress->addItems(WebAddress.isEmpty() ? WebPageAddresses() : QStringList{WebAddress});
  fUi->cmbWebAddress->setEnabled(fUi->cmbWebAddress->count() > 1);
  connect(fUi->cmbWebAddress, &QComboBox::currentIndexChanged, this,
          Reported("cmbWebAddress.changed", this, &TfrmConnect::cmbWebAddressChanged));
  // Redraws the link whenever the server reports another token. ShowWebLink only reads tokens and
  // issues none, so this cannot loop.
  if (fWeb != nullptr)
    connect(fWeb, &TWebServer::TokenChanged, this, [this] { CallReported("WebServer.TokenChanged", [this] { ShowWebLink(); }); });
  fTokenTimer.setInterval(5000);
  // Every five seconds a missing token is replaced, and one that still holds is left alone, so a
  // code being scanned does not change under the camera. Nothing is redrawn here: that is left to
  // the TokenChanged connection.
  connect(&fTokenTimer, &QTimer::timeout, this, [this] {
    CallReported("frmConnect.token", [this] {
      if (fWeb != nullptr && !fWeb->Token())
        fWeb->IssueToken();
      if (fWeb != nullptr && !fWeb->WatchToken())
        fWeb->IssueWatchToken();
    });
  });
  connect(fUi->rdoWatch, &QRadioButton::toggled, this, Reported("rdoWatch.toggled", this, &TfrmConnect::rdoWatchToggled));
  fUi->chkOpenBoard->setChecked(fGate.OpenBoard());
  connect(fUi->btnForget, &QPushButton::clicked, this, Reported("btnForget.clicked", this, &TfrmConnect::btnForgetClick));
  connect(fUi->btnForgetAll, &QPushButton::clicked, this,
          Reported("btnForgetAll.clicked", this, &TfrmConnect::btnForgetAllClick));
  connect(fUi->chkOpenBoard, &QCheckBox::toggled, this,
          Reported("chkOpenBoard.toggled", this, &TfrmConnect::chkOpenBoardToggled));
  ListAdmitted();
  // Not a dialog: Escape closes it all the same.
  connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

TfrmConnect::~TfrmConnect() = default;

TQrCodeView &TfrmConnect::qrWebLink() const { return *fUi->qrWebLink; }
QRadioButton &TfrmConnect::rdoWatch() const { return *fUi->rdoWatch; }
QComboBox &TfrmConnect::cmbWebAddress() const { return *fUi->cmbWebAddress; }
QScrollArea &TfrmConnect::scrConnect() const { return *fUi->scrConnect; }

// Room is what remains of Available after the frame and the layout's margins: 1920 by 1080 gives
// 1904 by 1032 before the margins go off. Width is settled first, because the height of wrapped
// labels depends on it.
void TfrmConnect::FitTo(const QRect &Available) {
  // The scroll area asks for a capped size of its own; the contents say what they need, and
  // their wrapped labels and square QR code need more height at a narrower width.
  const QSize Room = Available.size().shrunkBy(cFrameRoom).shrunkBy(layout()->contentsMargins());
  const QWidget &Contents = *fUi->pnlConnect;
  const int Width = std::min(std::max(Contents.sizeHint().width(), Contents.minimumSizeHint().width()), Room.width());
  // Wrapped labels come out a line or two taller than their hints once laid out.
  const int Slack = 2 * Contents.fontMetrics().lineSpacing();
  const int Height = Slack + std::max({Contents.sizeHint().height(), Contents.minimumSizeHint().height(),
                                       Contents.hasHeightForWidth() ? Contents.heightForWidth(Width) : 0});
  const QSize Wanted(Width, Height);
  // With 400 by 900 wanted and room for 600 by 700, this gives 400 by 700. The vertical scroll bar
  // would then cover part of the width, so a 15 pixel bar makes it 415.
  QSize Size = Wanted.boundedTo(Room);
  // A cut side brings the other side's scroll bar.
  if (Size.height() < Wanted.height())
    Size.rwidth() = std::min(Size.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), Room.width());
  if (Size.width() < Wanted.width())
    Size.rheight() = std::min(Size.height() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), Room.height());
  // The margins taken off Room above are added back, so the contents get the whole of Size.
  resize(Size.grownBy(layout()->contentsMargins()));
}

// Each opening shows a fresh token; closing the panel makes the link worthless.
void TfrmConnect::showEvent(QShowEvent *Event) {
  // The exchange sets the flag even when there is no screen, so fitting is tried at the first
  // showing only.
  if (!std::exchange(fFitted, true) && screen() != nullptr)
    FitTo(screen()->availableGeometry());
  QWidget::showEvent(Event);
  // Port 0 means the page is not being served, so no token is issued and the timer stays off. Both
  // tokens are issued together, so switching between Draw and Watch needs no new one.
  if (fWeb != nullptr && fWeb->Port() != 0) {
    fWeb->IssueToken();
    fWeb->IssueWatchToken();
    fTokenTimer.start();
  }
  ShowWebLink();
}

void TfrmConnect::rdoWatchToggled(bool Checked) {
  fUi->lblWebCaption->setText(
      Checked ? tr("Watch from phones and tablets: any number of them may scan this code while this panel is open. "
                   "They see the board live and cannot change it.")
              : tr("Draw from a phone or tablet: scan this code with its camera."));
  ShowWebLink();
}

// The timer has to stop along with the revoking: a later tick would find no token and issue a new
// one for a hidden panel.
void TfrmConnect::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  fTokenTimer.stop();
  if (fWeb != nullptr)
    fWeb->RevokeToken();
}

void TfrmConnect::cmbWebAddressChanged() { ShowWebLink(); }

// Reads the current state and changes nothing. Without a server, a port, an address or a token for
// the chosen mode, the result is empty, which ShowWebLink takes as its cue to explain why.
QString TfrmConnect::WebLinkText() const {
  if (fWeb == nullptr || fWeb->Port() == 0 || fUi->cmbWebAddress->count() == 0)
    return {};
  const auto Token = fUi->rdoWatch->isChecked() ? fWeb->WatchToken() : fWeb->Token();
  return Token ? WebPageLink(fUi->cmbWebAddress->currentText(), fWeb->Port(), *Token, fWeb->Secure()) : QString();
}

// The reasons are tested in the same order as in WebLinkText, and the null check must come first
// because the next branch uses fWeb. The last branch is a page that is served but has no token
// just now.
void TfrmConnect::ShowWebLink() {
  const QString Link = WebLinkText();
  fUi->qrWebLink->SetText(Link);
  fUi->qrWebLink->setVisible(!Link.isEmpty());
  if (!Link.isEmpty())
    fUi->lblWebLink->setText(Link);
  else if (fWeb == nullptr)
    fUi->lblWebLink->setText(tr("The drawing page is off."));
  else if (fWeb->Port() == 0)
    fUi->lblWebLink->setText(tr("The drawing page is not served: %1.").arg(fWeb->ErrorText()));
  else if (fUi->cmbWebAddress->count() == 0)
    fUi->lblWebLink->setText(tr("No network: connect this computer to the phone's Wi-Fi."));
  else
    fUi->lblWebLink->setText(QString());
}

void TfrmConnect::Refresh(const TLinkFacts &Facts, const TTetheringManagerInfoList &Paired,
                          const TTetheringManagerInfoList &Waiting) {
  fUi->lblName->setText(QString::fromStdString(Facts.Name));
  QStringList Addresses;
  for (const auto &Address : Facts.Addresses)
    Addresses << QString::fromStdString(Address);
  fUi->lblAddresses->setText(Addresses.isEmpty() ? tr("no network") : Addresses.join(QStringLiteral(", ")));
  QString Ports = tr("discovery UDP %1, sessions TCP %2").arg(Facts.DiscoveryPort).arg(Facts.TcpPort);
  if (fWeb != nullptr && fWeb->Port() != 0)
    Ports += tr(", drawing page TCP %1").arg(fWeb->Port());
  fUi->lblPorts->setText(Ports);
  fUi->lstConnected->clear();
  for (const auto &Manager : Paired) {
    // Managers are matched by identifier, since names and addresses need not be unique.
    const bool IsWaiting = std::any_of(Waiting.begin(), Waiting.end(), [&](const auto &Other) {
      return Other.ManagerIdentifier == Manager.ManagerIdentifier;
    });
    fUi->lstConnected->addItem(QStringLiteral("%1 (%2)%3")
                                   .arg(ShownDeviceName(QString::fromStdString(Manager.ManagerText)),
                                        QString::fromStdString(Manager.Address),
                                        IsWaiting ? tr(" \u2014 not admitted") : QString()));
  }
  if (fWeb != nullptr)
    for (const auto &Page : fWeb->Joined())
      fUi->lstConnected->addItem((Page.Watching ? tr("%1 (%2) \u2014 watching") : tr("%1 (%2) \u2014 drawing page"))
                                     .arg(ShownDeviceName(Page.Name), Page.Address));
  // If this changes the box, chkOpenBoardToggled runs, finds the gate already at that value and
  // returns, so a refresh neither saves the setting nor emits Changed.
  fUi->chkOpenBoard->setChecked(fGate.OpenBoard());
  ListAdmitted();
}

// Rebuilds the list from the store, which drops the selected row.
void TfrmConnect::ListAdmitted() {
  fUi->lstAdmitted->clear();
  for (const auto &Device : fGate.Store().Devices()) {
    QString Name = ShownDeviceName(Device.Name);
    // A device without a name to show is listed by its id in hex, so the bytes 0A FF read "0aff".
    if (Name.isEmpty())
      Name = QString::fromLatin1(Device.Id.toHex());
    auto *Item = new QListWidgetItem(Device.Watching ? tr("%1 (watches)").arg(Name) : Name, fUi->lstAdmitted);
    // The row carries the raw id, because its text may be shared by several devices and cannot be
    // turned back into one.
    Item->setData(Qt::UserRole, Device.Id);
  }
  fUi->btnForget->setEnabled(fUi->lstAdmitted->count() > 0);
  fUi->btnForgetAll->setEnabled(fUi->lstAdmitted->count() > 0);
}

// With no row selected, the first one is forgotten; with an empty list nothing happens.
void TfrmConnect::btnForgetClick() {
  const QListWidgetItem *Item = fUi->lstAdmitted->currentItem();
  if (Item == nullptr && fUi->lstAdmitted->count() > 0)
    Item = fUi->lstAdmitted->item(0);
  if (Item == nullptr)
    return;
  // The id is copied out first, because ListAdmitted clears the list and deletes Item.
  const QByteArray Id = Item->data(Qt::UserRole).toByteArray();
  fGate.Store().Forget(Id);
  ListAdmitted();
  // Emitted once the store has dropped the device, so it cannot be admitted again from the store
  // while the main window ends its sessions.
  emit Forgotten({Id});
  emit Changed();
}

void TfrmConnect::btnForgetAllClick() {
  QList<QByteArray> Ids;
  // The ids are gathered before ForgetAll, as the emptied store could no longer name them for
  // Forgotten.
  for (const auto &Device : fGate.Store().Devices())
    Ids.push_back(Device.Id);
  fGate.Store().ForgetAll();
  ListAdmitted();
  emit Forgotten(Ids);
  emit Changed();
}

// The gate is set first, so the choice applies at once even where settings are not kept. The early
// return stops changes that came from the gate itself.
void TfrmConnect::chkOpenBoardToggled(bool Checked) {
  if (fGate.OpenBoard() == Checked)
    return;
  fGate.SetOpenBoard(Checked);
  if (SettingsKept())
    QSettings().setValue(OpenBoardSettingKey(), Checked);
  emit Changed();
}
