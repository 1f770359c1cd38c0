// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of TfrmMain: the board's lifetime, painting, entering and leaving full screen,
// the tethering link and the page that hand their requests to the board, the bar's texts,
// and saving, opening and restoring the board.
#include "formMain.h"

#include "BoardFeed.h"
#include "BoardFiles.h"
#include "LinkBar.h"
#include "LiveInk.h"
#include "PageLink.h"
#include "ScreenMenu.h"
#include "SurfaceAnnouncer.h"
#include "SurfaceLabels.h"
#include "admission/SelfSignedIdentity.h"
#include "formConnect.h"
#include "rtl/Environment.h"
#include "scene/uScene.h"
#include "ui/FrameRepaint.h"
#include "ui/HandlerErrors.h"
#include "ui/PaintHold.h"
#include "ui/PaintTrace.h"
#include "ui/Viewport3D.h"
#include "ui_formMain.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <variant>

TfrmMain::TfrmMain(TTetheringSettings LinkSettings, TBoardOptions Board, QWidget *Parent, TWebOptions Web)
    : QWidget(Parent), fUi(std::make_unique<Ui::frmMain>()), fStore(std::make_unique<TDeviceStore>(Board.StorePath)),
      fGate(std::make_shared<TAdmissionGate>(*fStore)), fKeepSettings(SettingsKept()) {
  fUi->setupUi(this);
  new TFrameRepaint(*this); // on Wayland: the whole window again when its decoration comes back
  fLiveInk = std::make_unique<TLiveInk>(*fUi->viewport);

  const TLinkPlace Place{LinkSettings.ListenAddress, LinkSettings.DiscoveryPort, LinkSettings.TcpPort};
  // The TLS certificate that admitted devices pin is kept beside their secrets.
  if (LinkSettings.IdentityPath.empty())
    LinkSettings.IdentityPath = Admission::IdentityPathBeside(Board.StorePath).toStdString();
  fTetheringManager = std::make_unique<TTetheringManagerComponent>(std::move(LinkSettings));
  fTetheringManager->setObjectName(QStringLiteral("TetheringManager"));
  fTetheringManager->SetText("TetheringManager");
  fTetheringManager->SetAllowedAdapters("Network");
  fGate->SetOpenBoard(Board.OpenBoard || (fKeepSettings && QSettings().value(OpenBoardSettingKey(), false).toBool()));
  fGate->SetFixedCode(Board.PairingCode);
  fTetheringManager->SetAdmissionGate(fGate);
  fTetheringAppProfile = std::make_unique<TTetheringAppProfileComponent>(*fTetheringManager);
  fTetheringAppProfile->setObjectName(QStringLiteral("TetheringAppProfile"));
  fTetheringAppProfile->SetText("TetheringAppProfile");
  fTetheringAppProfile->SetGroup(cTolvaneGroup);
  fSurfaceAnnouncer = std::make_unique<TSurfaceAnnouncer>(*fTetheringManager, *fTetheringAppProfile, cTolvaneGroup);
  fBar = new TLinkBar(*fUi->lblWhere, *fTetheringManager, *fStore, Place, this);

  fPaintHold = new TPaintHold(*this, *fUi->viewport);
  fEscHint = new TEscHint(*this);
  fAdmissionBanner = new TAdmissionBanner(*this, *fUi->viewport);
  fUi->viewport->installEventFilter(this);

  fScreenMenu = new TScreenMenu(*fUi->btnFullScreen, *this, fKeepSettings);
  // Notes when the input that enters full screen happened, see FormKeyDown.
  fUi->btnFullScreen->installEventFilter(this);
  fScreenMenu->Menu().installEventFilter(this);
  // The full-screen benchmark reads when paints end and how late the window's thread got.
  if (const QString Trace = qEnvironmentVariable("TOLVANE_PAINT_TRACE"); !Trace.isEmpty())
    fPaintTrace = std::make_unique<TPaintTrace>(*fUi->viewport, Trace);
  WireHandlers();
  FormCreate();
  fFiles->StartJournal(Board.JournalPath, Board.Restore);
  if (Web.Enabled)
    StartWebServer(std::move(Web));
}

void TfrmMain::StartWebServer(TWebOptions Web) {
  fWebAddress = Web.Address;
  fPage = std::make_unique<TPageLink>(*fGate, Web.Settings, QString::fromStdString(ComputerName()), SurfaceSize(),
                                      [this](const TBoardRequest &Request, std::string_view Where) {
                                        return BoardRequest(Request, Where);
                                      },
                                      *fFeed);
  connect(this, &TfrmMain::SurfaceChanged, fPage.get(), [this](QSize Size) { fPage->Server().SetSurface(Size); });
  connect(fPage.get(), &TPageLink::SessionsChanged, this, &TfrmMain::UpdateLinkStatus);
  fBar->SetPage(&fPage->Server());
}

TfrmMain::~TfrmMain() { FormDestroy(); }

TViewport3D &TfrmMain::viewport() const { return *fUi->viewport; }
QWidget &TfrmMain::pnlControl() const { return *fUi->pnlControl; }
QToolButton &TfrmMain::btnFullScreen() const { return *fUi->btnFullScreen; }
QLabel &TfrmMain::lblWhere() const { return *fUi->lblWhere; }
QToolButton &TfrmMain::btnConnect() const { return *fUi->btnConnect; }
QToolButton &TfrmMain::btnRestore() const { return *fUi->btnRestore; }
TWebServer *TfrmMain::WebServer() const { return fPage ? &fPage->Server() : nullptr; }

// Every handler is wired here. Qt's frames must not unwind an exception, so each slot
// reports its own errors (Reported, CallReported).
void TfrmMain::WireHandlers() {
  connect(fUi->btnFullScreen, &QToolButton::clicked, this,
          Reported("btnFullScreen.clicked", this, &TfrmMain::btnFullScreenClick));
  connect(fUi->btnConnect, &QToolButton::clicked, this, Reported("btnConnect.clicked", this, &TfrmMain::btnConnectClick));
  connect(fUi->btnRestore, &QToolButton::clicked, this,
          Reported("btnRestore.clicked", this, &TfrmMain::btnRestoreClick));
  // Direct: the canvas is bound only while the paint emits.
  connect(fUi->viewport, &TViewport3D::Paint, this, Reported("viewport.Paint", this, &TfrmMain::viewportPaint),
          Qt::DirectConnection);
  // The picture full screen will show, kept up to date by the same handler.
  connect(fUi->viewport, &TViewport3D::PaintSpare, this, Reported("viewport.Paint", this, &TfrmMain::viewportPaint),
          Qt::DirectConnection);

  // After-connect is emitted on the communication thread. Direct, so the handler runs there
  // as the link raises it (it touches neither the window nor the scene); a queued call would
  // outlive the event's profile record and need the main thread to be free.
  connect(fTetheringAppProfile.get(), &TTetheringAppProfileComponent::AfterConnectProfile, this,
          Reported("TetheringAppProfile.AfterConnectProfile", this,
                   &TfrmMain::TetheringAppProfileAfterConnectProfile),
          Qt::DirectConnection);
  // Resource-received is emitted on the main thread already (the profile synchronises it).
  // Direct, so the handler has run, and its refusal is recorded on the resource, when the
  // link's callback returns and the link acknowledges; the resource lives only that long.
  connect(fTetheringAppProfile.get(), &TTetheringAppProfileComponent::ResourceReceived, this,
          [this](const TRemoteResource &AResource) {
            CallReported("TetheringAppProfile.ResourceReceived", [&] {
              try {
                TetheringAppProfileResourceReceived(AResource);
              } catch (...) {
                if (AResource.Status() == TResourceStatus::rsApplied)
                  AResource.Refuse(TResourceStatus::rsFailed);
                throw;
              }
            });
          },
          Qt::DirectConnection);
  // Unpair is emitted on the main thread already (the manager synchronises it). Direct: it
  // touches the scene, which only the main thread does.
  connect(fTetheringManager.get(), &TTetheringManagerComponent::UnPairManager, this,
          Reported("TetheringManager.UnPairManager", this, &TfrmMain::TetheringManagerUnPairManager),
          Qt::DirectConnection);

  // A client that leaves, either way, takes its stroke in progress with it.
  connect(fTetheringManager.get(), &TTetheringManagerComponent::LostConnection, this,
          [this](const TTetheringManagerInfo &AManagerInfo) {
            CallReported("TetheringManager.LostConnection", [&] {
              LanDeviceLeft(AManagerInfo.ManagerIdentifier, TRequestKind::rkLeave, "TetheringManager.LostConnection");
            });
          });

  connect(fTetheringManager.get(), &TTetheringManagerComponent::AdmissionCode, this,
          Reported("TetheringManager.AdmissionCode", this, &TfrmMain::TetheringManagerAdmissionCode));
  connect(fAdmissionBanner, &TAdmissionBanner::Dismissed, this,
          Reported("lblAdmission.Dismissed", this, &TfrmMain::lblAdmissionDismissed));

  // The bar's link state follows every pairing event (all on the main thread).
  for (const auto Signal : {&TTetheringManagerComponent::PairedManager, &TTetheringManagerComponent::LostConnection,
                            &TTetheringManagerComponent::UnPairManager, &TTetheringManagerComponent::Admitted})
    connect(fTetheringManager.get(), Signal, this,
            [this] { CallReported("TetheringManager.status", [this] { UpdateLinkStatus(); }); });

  auto *Save = new QShortcut(QKeySequence::Save, this);
  connect(Save, &QShortcut::activated, this, Reported("Save.activated", this, &TfrmMain::SaveBoardToPictures));

  connect(this, &TfrmMain::SurfaceChanged, this, [this](QSize Size, qreal Ratio) { fSurfaceAnnouncer->Changed(Size, Ratio); });

  connect(fScreenMenu, &TScreenMenu::Chosen, this, Reported("btnFullScreen.menu", this, &TfrmMain::btnFullScreenClick));
}

void TfrmMain::FormCreate() {
  fFullScreenMode = false;
  fBoard = std::make_unique<TBoard>();
  for (const auto Changed : {&TBoard::Removed, &TBoard::Reset, &TBoard::BackgroundChanged})
    connect(fBoard.get(), Changed, this, &TfrmMain::InvalidateSurface);
  connect(fBoard.get(), &TBoard::Appended, this, &TfrmMain::InvalidateLastKept);
  connect(fBoard.get(), &TBoard::InkProgressed, this,
          [this](const std::string &Device, const TInkProgress &Progress) { fLiveInk->Draw(Device, Progress); });
  connect(fBoard.get(), &TBoard::InkEnded, this, [this](const std::string &Device) { fLiveInk->ClientGone(Device); });
  fFiles = std::make_unique<TBoardFiles>(*fBoard, *fUi->viewport, *fUi->btnRestore);
  fFeed = std::make_unique<TBoardFeed>(*fBoard);
  connect(fFiles.get(), &TBoardFiles::Say, fBar, &TLinkBar::Say);
  fFiles->TakeDrops(*this);
  fSurfaceAnnouncer->Changed(SurfaceSize(), SurfacePixelRatio());
  UpdateLinkStatus();
}

void TfrmMain::FormDestroy() {
  // The link stops first: disabling waits for the communication thread, so an after-connect
  // handler running there finishes, and with every session closed none starts again. The
  // page's server goes before it: its pages then hear nothing more of this window.
  fBar->SetPage(nullptr);
  fPage.reset();
  if (fTetheringManager) {
    fTetheringManager->SetEnabled(false);
    disconnect(fTetheringAppProfile.get(), nullptr, this, nullptr);
    disconnect(fTetheringManager.get(), nullptr, this, nullptr);
  }
  if (fSurfaceAnnouncer)
    fSurfaceAnnouncer->Stop();
  fFeed.reset();
  fFiles.reset();
  fBoard.reset(); // the journal writes what is pending and stays, for a run after a crash
}

void TfrmMain::viewportPaint(TCanvas &Canvas, const TRectF &ARect) {
  if (fBoard)
    fBoard->Scene().Render(Canvas, ARect);
}

void TfrmMain::InvalidateSurface() { fUi->viewport->InvalidateRect(fUi->viewport->ClipRect()); }

void TfrmMain::InvalidateLastKept() {
  const TScene &Scene = fBoard->Scene();
  if (Scene.ActionCount() == 0)
    return;
  const TRectF Area = Scene.KeptArea(Scene.ActionCount() - 1, fUi->viewport->width(), fUi->viewport->height());
  if (Area.Width() > 0 && Area.Height() > 0)
    fUi->viewport->InvalidateRect(Area);
}

QScreen *TfrmMain::FullScreenTarget() const { return fScreenMenu->Target(); }

// In a window, the surface keeps the picture at the size full screen goes to, so the toggle
// shows it at once; in full screen the window's own size is kept, by the surface itself.
void TfrmMain::KeepFullScreenPicture() {
  if (fFullScreenMode)
    return;
  QScreen *Target = FullScreenTarget() != nullptr ? FullScreenTarget() : screen();
  if (Target == nullptr)
    return;
  // A monitor set to another resolution: full screen there goes to its new size.
  connect(Target, &QScreen::geometryChanged, this, &TfrmMain::KeepFullScreenPicture, Qt::UniqueConnection);
  fUi->viewport->KeepSpare(Target->geometry().size(), Target->devicePixelRatio());
}

void TfrmMain::btnFullScreenClick() {
  if (fFullScreenMode)
    return;
  const QRect Bounds = geometry(); // the client area: what the window manager cannot alter
  fWindowWidth = Bounds.width();
  fWindowHeight = Bounds.height();
  fWindowLeft = Bounds.left();
  fWindowTop = Bounds.top();
  fFullScreenSince = fLastButtonInput;
  if (fPaintTrace)
    fPaintTrace->Mark("fullscreen");
  // Full screen goes to the monitor the window is on, so move it to the chosen one first.
  QScreen *Target = FullScreenTarget();
  fPaintHold->Until(Target != nullptr ? Target->geometry().size() : screen()->geometry().size());
  fUi->pnlControl->setVisible(false);
  if (Target != nullptr && Target != screen()) {
    if (QWindow *Window = windowHandle())
      Window->setScreen(Target);
    move(Target->availableGeometry().topLeft());
  }
  setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
  fFullScreenMode = true;
  fEscHint->Flash();
}

void TfrmMain::FormKeyDown(QKeyEvent &Event) {
  if (Event.key() != Qt::Key_Escape || !fFullScreenMode)
    return;
  // A key pressed before full screen was entered, delivered only now (input waits while a
  // long paint holds the main thread), must not undo it. Time 0 is a key of unknown time.
  if (Event.timestamp() != 0 && Event.timestamp() < fFullScreenSince)
    return;
  fEscHint->hide();
  if (fPaintTrace)
    fPaintTrace->Mark("window");
  fPaintHold->Until(QSize(fWindowWidth, fWindowHeight));
  fUi->pnlControl->setVisible(true);
  setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
  // One call for width, height, top and left: the window manager sees the bounds at once.
  setGeometry(fWindowLeft, fWindowTop, fWindowWidth, fWindowHeight);
  fFullScreenMode = false;
}

// The key is left unaccepted, as the handler never consumes it.
void TfrmMain::keyPressEvent(QKeyEvent *Event) {
  CallReported("frmMain.KeyDown", [&] { FormKeyDown(*Event); });
  QWidget::keyPressEvent(Event);
}

// Watches the surface, to keep the admission banner on it, and the Full Screen button and
// its menu, for the time of the input that enters full screen.
bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == fUi->viewport) {
    if (Event->type() == QEvent::Show) {
      if (QWindow *Window = windowHandle())
        connect(Window, &QWindow::screenChanged, this, &TfrmMain::KeepFullScreenPicture, Qt::UniqueConnection);
      KeepFullScreenPicture();
    }
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move)
      fAdmissionBanner->Place();
    if (Event->type() == QEvent::Resize)
      emit SurfaceChanged(SurfaceSize(), SurfacePixelRatio());
    return QWidget::eventFilter(Watched, Event);
  }
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    fLastButtonInput = static_cast<QInputEvent *>(Event)->timestamp();
    break;
  default:
    break;
  }
  return QWidget::eventFilter(Watched, Event);
}

QSize TfrmMain::SurfaceSize() const { return fUi->viewport->size(); }

qreal TfrmMain::SurfacePixelRatio() const { return fUi->viewport->devicePixelRatioF(); }

void TfrmMain::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  fEscHint->Place();
  fPaintHold->WindowResized();
}

// Runs on the main thread.
// Every code waiting is listed, not only ACode, the newest.
void TfrmMain::TetheringManagerAdmissionCode(const std::optional<TPendingCode> &) {
  fAdmissionBanner->Show(fGate->PendingCodes());
}

// The device's next answer is "ask first"; its code is off the screen at once.
void TfrmMain::lblAdmissionDismissed(const QByteArray &DeviceId) {
  fGate->Withdraw(DeviceId);
  fAdmissionBanner->Show(fGate->PendingCodes());
}

void TfrmMain::btnConnectClick() {
  if (fConnectPanel == nullptr) {
    fConnectPanel = new TfrmConnect(*fGate, WebServer(), fWebAddress, this);
    connect(fConnectPanel, &TfrmConnect::Changed, this,
            [this] { CallReported("frmConnect.Changed", [this] { UpdateLinkStatus(); }); });
    connect(fConnectPanel, &TfrmConnect::Forgotten, this,
            Reported("frmConnect.Forgotten", this, &TfrmMain::frmConnectForgotten));
  }
  fConnectPanel->Refresh(fBar->Facts(), fTetheringManager->PairedManagers(), fTetheringManager->WaitingManagers());
  fConnectPanel->show();
  fConnectPanel->raise();
  fConnectPanel->activateWindow();
}

// The store has already let the devices go, so none of them can prove itself again; here
// their sessions end: a LAN client hears an unpair, a page is told it was forgotten. Runs on
// the main thread, where their resources are handled: no stroke of theirs is drawn after it.
void TfrmMain::frmConnectForgotten(const QList<QByteArray> &DeviceIds) {
  for (const QByteArray &Id : DeviceIds) {
    for (const auto &Manager : fTetheringManager->EndSessionsOf(Id))
      LanDeviceLeft(Manager.ManagerIdentifier, TRequestKind::rkLeave, "frmConnect.Forgotten");
    if (fPage && fPage->Server().EndSessionsOf(Id))
      BoardRequest({TRequestKind::rkLeave, TBoard::WebDevice(Id), {}}, "frmConnect.Forgotten");
  }
  UpdateLinkStatus();
}

void TfrmMain::UpdateLinkStatus() {
  fBar->Update();
  if (fConnectPanel != nullptr && fConnectPanel->isVisible())
    fConnectPanel->Refresh(fBar->Facts(), fTetheringManager->PairedManagers(), fTetheringManager->WaitingManagers());
}

// Runs on the communication thread: reads only the connecting profile and the environment,
// and never touches the scene or the window. The name goes to the profile that connected,
// so with several clients each hears it once.
void TfrmMain::TetheringAppProfileAfterConnectProfile(const TTetheringProfileInfo &AProfileInfo) {
  const TTetheringProfileInfo Profile = AProfileInfo;
  const std::string Name = ComputerName();
  // What it draws goes first: a client that waits for the name knows it by then, before its
  // first stroke.
  (void)fTetheringAppProfile->SendString(Profile, cDesktopInkHint, cInkWidthsWord);
  (void)fTetheringAppProfile->SendString(Profile, cDesktopNameHint, Name);
  fSurfaceAnnouncer->Tell(Profile);
}

// The sender learns what became of each resource: refused as an unknown hint, as not what
// its hint promises, or by the board; otherwise it was applied.
void TfrmMain::TetheringAppProfileResourceReceived(const TRemoteResource &AResource) {
  if (AResource.Hint == cBoardFollowHint) {
    if (AResource.Value.DataType != TResourceType::rtString)
      AResource.Refuse(TResourceStatus::rsMalformed);
    else if (fFeed)
      FollowBoard(AResource.FromProfile);
    return;
  }
  const auto Request = TBoard::LanRequest(AResource.Hint, AResource.Value.DataType == TResourceType::rtStream,
                                          LanDeviceOf(AResource.FromProfile.ManagerIdentifier),
                                          AResource.Value.Bytes());
  const TResourceStatus Status = std::holds_alternative<TBoardRequest>(Request)
                                     ? BoardRequest(std::get<TBoardRequest>(Request), "TetheringAppProfile.ResourceReceived")
                                     : std::get<TResourceStatus>(Request);
  if (Status != TResourceStatus::rsApplied)
    AResource.Refuse(Status);
}

// A LAN client is known on the board by the device it was admitted as, so that after a
// restart it finds its strokes again; on an open board, where nobody proves who they are, by
// its manager, which lasts one run. Learnt while its session is there, kept until it ends.
std::string TfrmMain::LanDeviceOf(const std::string &ManagerIdentifier) {
  if (const auto Known = fLanDevices.find(ManagerIdentifier); Known != fLanDevices.end())
    return Known->second;
  const QByteArray Device = fTetheringManager->AdmittedDevice(ManagerIdentifier);
  const std::string Name = Device.isEmpty() ? TBoard::LanDevice(ManagerIdentifier)
                                            : TBoard::LanDevice("device-" + Device.toHex().toStdString());
  fLanDevices.emplace(ManagerIdentifier, Name);
  return Name;
}

// A session that ends while another of the same device is open (a restarted client whose
// old session was not yet known lost) takes nothing with it when it is lost.
void TfrmMain::LanDeviceLeft(const std::string &ManagerIdentifier, TRequestKind Kind, std::string_view Where) {
  const auto Known = fLanDevices.find(ManagerIdentifier);
  const std::string Device = Known != fLanDevices.end() ? Known->second : TBoard::LanDevice(ManagerIdentifier);
  if (Known != fLanDevices.end())
    fLanDevices.erase(Known);
  const bool Stays = std::any_of(fLanDevices.begin(), fLanDevices.end(),
                                 [&](const auto &Entry) { return Entry.second == Device; });
  if (Kind == TRequestKind::rkLeave && Stays)
    return;
  BoardRequest({Kind, Device, {}}, Where);
}

// A client is told of the board as the window's thread goes on: nothing waits on it. A
// message the link cannot carry (a whole board past its largest resource) ends the
// following, and the client is told so: it then shows what it draws itself, as before.
void TfrmMain::FollowBoard(const TTetheringProfileInfo &Client) {
  const std::string Device = LanDeviceOf(Client.ManagerIdentifier);
  fFeed->Follow(Device, [this, Client, Device](const QByteArray &Message) {
    if (fTetheringAppProfile->PostStream(Client, cBoardViewHint, Message))
      return;
    ReportHandlerRefusal("BoardFeed.Send", "the board is too large to tell " + Device);
    (void)fTetheringAppProfile->PostString(Client, cBoardFollowHint, {});
    // Not from inside the feed's own telling.
    QMetaObject::invokeMethod(this, [this, Device] {
      if (fFeed)
        fFeed->Unfollow(Device);
    }, Qt::QueuedConnection);
  });
}

TResourceStatus TfrmMain::BoardRequest(const TBoardRequest &Request, std::string_view Where) {
  if (!fBoard) // the window is closing
    return TResourceStatus::rsFailed;
  // A device that left is told nothing more; a page's link unfollows it itself as well.
  if (fFeed && (Request.Kind == TRequestKind::rkLeave || Request.Kind == TRequestKind::rkUnpair))
    fFeed->Unfollow(Request.Device);
  const TResourceStatus Status = fBoard->Submit(Request);
  // Nothing of its own to undo is a device's ordinary word; other refusals are reported.
  if (Status != TResourceStatus::rsApplied && Status != TResourceStatus::rsNotAllowed && !fBoard->Refusal().empty())
    ReportHandlerRefusal(Where, fBoard->Refusal());
  return Status;
}

// Only an explicit unpair from a client lands here; a lost connection keeps the drawing.
void TfrmMain::TetheringManagerUnPairManager(const TTetheringManagerInfo &AManagerInfo) {
  LanDeviceLeft(AManagerInfo.ManagerIdentifier, TRequestKind::rkUnpair, "TetheringManager.UnPairManager");
}

std::optional<QString> TfrmMain::SaveBoardTo(const QString &PngPath) {
  if (!fFiles)
    return QStringLiteral("the window is closing");
  return fFiles->SaveTo(PngPath);
}

void TfrmMain::SaveBoardToPictures() {
  if (fFiles)
    fFiles->SaveToPictures();
}

std::optional<QString> TfrmMain::OpenBoard(const QString &Path) {
  if (!fFiles)
    return QStringLiteral("the window is closing");
  return fFiles->Open(Path);
}

std::optional<QString> TfrmMain::OpenBoardAndSay(const QString &Path) {
  if (!fFiles)
    return QStringLiteral("the window is closing");
  return fFiles->OpenAndSay(Path);
}

void TfrmMain::btnRestoreClick() {
  if (fFiles)
    fFiles->RestoreAsked(*this);
}

void TfrmMain::closeEvent(QCloseEvent *Event) {
  if (fFiles && !fFiles->MayClose(*this)) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

QString TfrmMain::BarText() const { return fUi->lblWhere->text(); }
