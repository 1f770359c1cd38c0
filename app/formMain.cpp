// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of TfrmMain: the board's lifetime, painting, entering and leaving full screen,
// the tethering link and the page that hand their requests to the board, the bar's texts,
// and saving, opening and restoring the board.
#include "formMain.h"

#include "BoardFile.h"
#include "DeviceName.h"
#include "LinkStatus.h"
#include "LiveInk.h"
#include "SurfaceAnnouncer.h"
#include "admission/SecretFile.h"
#include "board/BoardJournal.h"
#include "formConnect.h"
#include "recording/Recording.h"
#include "rtl/Environment.h"
#include "scene/uScene.h"
#include "ui/FrameRepaint.h"
#include "ui/HandlerErrors.h"
#include "ui/PaintTrace.h"
#include "ui/Viewport3D.h"
#include "ui_formMain.h"
#include "web/WebServer.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <string>

namespace {

/// The name of the monitor the presenter chose for full screen.
const QString cFullScreenScreenKey = QStringLiteral("FullScreen/Screen");
// How long a toggle may take to reach its size before the surface paints anyway (a window
// manager that refuses full screen, or gives another size).
constexpr int cSettleTimeoutMs = 1000;
/// How long a board that could not be opened is said in the bar.
constexpr std::chrono::milliseconds cBarErrorShown{30000};
/// How long the "Press Esc" hint stays before it fades, and how long the fade takes.
constexpr std::chrono::milliseconds cEscHintShown{1600};
constexpr int cEscHintFadeMs = 400;

// "COMPUTERNAME" when it is set, else the host's name: on Linux the variable is normally
// unset, and an empty name tells the client nothing.
std::string ComputerName() {
  std::string Name = GetEnvironmentVariable("COMPUTERNAME");
  return Name.empty() ? GetHostName() : Name;
}

std::span<const std::uint8_t> AsBytes(const QByteArray &Bytes) {
  return {reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())};
}

QString StrokeCount(std::uint32_t Strokes) {
  return Strokes == 1 ? QStringLiteral("1 stroke") : QStringLiteral("%1 strokes").arg(Strokes);
}

QString ScreenLabel(const QScreen &Screen) {
  const QSize Size = Screen.geometry().size();
  return QStringLiteral("%1 (%2 \u00d7 %3)").arg(Screen.name()).arg(Size.width()).arg(Size.height());
}

} // namespace

TfrmMain::TfrmMain(TTetheringSettings LinkSettings, TBoardOptions Board, QWidget *Parent, TWebOptions Web)
    : QWidget(Parent), fUi(std::make_unique<Ui::frmMain>()), fStore(std::make_unique<TDeviceStore>(Board.StorePath)),
      fGate(std::make_shared<TAdmissionGate>(*fStore)), fListenAddress(LinkSettings.ListenAddress),
      fWantedDiscoveryPort(LinkSettings.DiscoveryPort), fWantedTcpPort(LinkSettings.TcpPort),
      fKeepSettings(SettingsKept()) {
  fUi->setupUi(this);
  new TFrameRepaint(*this); // on Wayland: the whole window again when its decoration comes back
  fLiveInk = std::make_unique<TLiveInk>(*fUi->viewport);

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

  fEscHint = new QLabel(QStringLiteral("Press Esc to leave full screen"), this);
  fEscHint->setObjectName(QStringLiteral("lblEscHint"));
  // White on a translucent dark plate, readable on any drawing. A palette, not a style
  // sheet: a style sheet brings in a whole style engine at start.
  QPalette HintColours = fEscHint->palette();
  HintColours.setColor(QPalette::Window, QColor(0, 0, 0, 160));
  HintColours.setColor(QPalette::WindowText, Qt::white);
  fEscHint->setPalette(HintColours);
  fEscHint->setAutoFillBackground(true);
  QFont HintFont = fEscHint->font();
  HintFont.setPointSizeF(HintFont.pointSizeF() * 1.6);
  fEscHint->setFont(HintFont);
  fEscHint->setContentsMargins(18, 10, 18, 10);
  fEscHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  fEscHint->setGraphicsEffect(new QGraphicsOpacityEffect(fEscHint));
  fEscHint->hide();

  // The code for a new device: a strip over the top of the surface, never over the
  // drawing's middle and never in its pixels; it follows the surface into full screen.
  fAdmissionBanner = new QLabel(this);
  fAdmissionBanner->setObjectName(QStringLiteral("lblAdmission"));
  fAdmissionBanner->setPalette(HintColours);
  fAdmissionBanner->setAutoFillBackground(true);
  fAdmissionBanner->setFont(HintFont);
  fAdmissionBanner->setAlignment(Qt::AlignCenter);
  fAdmissionBanner->setTextFormat(Qt::PlainText); // the name comes from the network
  fAdmissionBanner->setContentsMargins(12, 6, 12, 6);
  fAdmissionBanner->setAttribute(Qt::WA_TransparentForMouseEvents);
  fAdmissionBanner->hide();
  fUi->viewport->installEventFilter(this);

  fScreenMenu = new QMenu(fUi->btnFullScreen);
  // Notes when the input that enters full screen happened, see FormKeyDown.
  fUi->btnFullScreen->installEventFilter(this);
  fScreenMenu->installEventFilter(this);
  // The full-screen benchmark reads when paints end and how late the window's thread got.
  if (const QString Trace = qEnvironmentVariable("TOLVANE_PAINT_TRACE"); !Trace.isEmpty())
    fPaintTrace = std::make_unique<TPaintTrace>(*fUi->viewport, Trace);
  UpdateScreenMenu();
  WireHandlers();
  FormCreate();
  StartJournal(Board.JournalPath, Board.Restore);
  if (Web.Enabled)
    StartWebServer(std::move(Web));
}

// The page's actions come on the main thread, like the link's resources.
void TfrmMain::StartWebServer(TWebOptions Web) {
  fWebAddress = Web.Address;
  fWebServer = std::make_unique<TWebServer>(*fGate, Web.Settings);
  fWebServer->SetDesktopName(QString::fromStdString(ComputerName()));
  fWebServer->SetSurface(SurfaceSize());
  // A page hears the same statuses as a LAN client, with words it can show.
  const auto Reply = [](TResourceStatus Status) {
    return TWebReply{static_cast<std::uint8_t>(Status), TBoard::StatusText(Status)};
  };
  fWebServer->SetActionHandler([this, Reply](const QByteArray &Bytes, const TWebDevice &Device) {
    return Reply(
        BoardRequest({TRequestKind::rkAction, TBoard::WebDevice(Device.Id), AsBytes(Bytes)}, "WebServer.Action"));
  });
  fWebServer->SetProgressHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
    CallReported("WebServer.Progress", [&] { (void)fLiveInk->Progress(TBoard::WebDevice(Device.Id), AsBytes(Bytes)); });
  });
  fWebServer->SetUndoHandler([this, Reply](const TWebDevice &Device) {
    return Reply(BoardRequest({TRequestKind::rkUndoStroke, TBoard::WebDevice(Device.Id), {}}, "WebServer.Undo"));
  });
  connect(this, &TfrmMain::SurfaceChanged, fWebServer.get(), [this](QSize Size) { fWebServer->SetSurface(Size); });
  connect(fWebServer.get(), &TWebServer::SessionsChanged, this,
          [this] {
            CallReported("WebServer.SessionsChanged", [this] {
              std::vector<QByteArray> Joined;
              for (const TWebDevice &Device : fWebServer->Joined())
                Joined.push_back(Device.Id);
              fLiveInk->KeepPages(Joined);
              UpdateLinkStatus();
            });
          });
  if (!fWebServer->Listen())
    std::fprintf(stderr, "TolvaneDesktop: the drawing page is not served: %s\n", qPrintable(fWebServer->ErrorText()));
}

TfrmMain::~TfrmMain() { FormDestroy(); }

TViewport3D &TfrmMain::viewport() const { return *fUi->viewport; }
QWidget &TfrmMain::pnlControl() const { return *fUi->pnlControl; }
QToolButton &TfrmMain::btnFullScreen() const { return *fUi->btnFullScreen; }
QLabel &TfrmMain::lblWhere() const { return *fUi->lblWhere; }
QToolButton &TfrmMain::btnConnect() const { return *fUi->btnConnect; }
QToolButton &TfrmMain::btnRestore() const { return *fUi->btnRestore; }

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
              BoardRequest({TRequestKind::rkLeave, TBoard::LanDevice(AManagerInfo.ManagerIdentifier), {}},
                           "TetheringManager.LostConnection");
            });
          });

  connect(fTetheringManager.get(), &TTetheringManagerComponent::AdmissionCode, this,
          Reported("TetheringManager.AdmissionCode", this, &TfrmMain::TetheringManagerAdmissionCode));

  // The bar's link state follows every pairing event (all on the main thread).
  for (const auto Signal : {&TTetheringManagerComponent::PairedManager, &TTetheringManagerComponent::LostConnection,
                            &TTetheringManagerComponent::UnPairManager, &TTetheringManagerComponent::Admitted})
    connect(fTetheringManager.get(), Signal, this,
            [this] { CallReported("TetheringManager.status", [this] { UpdateLinkStatus(); }); });

  auto *Save = new QShortcut(QKeySequence::Save, this);
  connect(Save, &QShortcut::activated, this, Reported("Save.activated", this, &TfrmMain::SaveBoardToPictures));
  setAcceptDrops(true);

  connect(this, &TfrmMain::SurfaceChanged, this, [this](QSize Size, qreal Ratio) { fSurfaceAnnouncer->Changed(Size, Ratio); });

  connect(qApp, &QGuiApplication::screenAdded, this, [this] { UpdateScreenMenu(); });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { UpdateScreenMenu(); });
}

void TfrmMain::FormCreate() {
  fFullScreenMode = false;
  fBoard = std::make_unique<TBoard>();
  for (const auto Changed : {&TBoard::Appended, &TBoard::Removed, &TBoard::Reset, &TBoard::BackgroundChanged})
    connect(fBoard.get(), Changed, this, &TfrmMain::InvalidateSurface);
  connect(fBoard.get(), &TBoard::InkEnded, this, [this](const std::string &Device) { fLiveInk->ClientGone(Device); });
  fSurfaceAnnouncer->Changed(SurfaceSize(), SurfacePixelRatio());
  UpdateLinkStatus();
}

void TfrmMain::FormDestroy() {
  // The link stops first: disabling waits for the communication thread, so an after-connect
  // handler running there finishes, and with every session closed none starts again. The
  // page's server goes before it: its pages then hear nothing more of this window.
  fWebServer.reset();
  if (fTetheringManager) {
    fTetheringManager->SetEnabled(false);
    disconnect(fTetheringAppProfile.get(), nullptr, this, nullptr);
    disconnect(fTetheringManager.get(), nullptr, this, nullptr);
  }
  if (fSurfaceAnnouncer)
    fSurfaceAnnouncer->Stop();
  fBoard.reset(); // the journal writes what is pending and stays, for a run after a crash
}

void TfrmMain::viewportPaint(TCanvas &Canvas, const TRectF &ARect) {
  if (fBoard)
    fBoard->Scene().Render(Canvas, ARect);
}

void TfrmMain::InvalidateSurface() { fUi->viewport->InvalidateRect(fUi->viewport->ClipRect()); }

QScreen *TfrmMain::FullScreenTarget() const {
  const QString Chosen = fKeepSettings ? QSettings().value(cFullScreenScreenKey).toString() : fChosenScreen;
  if (!Chosen.isEmpty())
    for (QScreen *Screen : QGuiApplication::screens())
      if (Screen->name() == Chosen)
        return Screen;
  return screen();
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
  HoldPaintsUntil(Target != nullptr ? Target->geometry().size() : screen()->geometry().size());
  fUi->pnlControl->setVisible(false);
  if (Target != nullptr && Target != screen()) {
    if (QWindow *Window = windowHandle())
      Window->setScreen(Target);
    move(Target->availableGeometry().topLeft());
  }
  setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
  fFullScreenMode = true;
  ShowEscHint();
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
  HoldPaintsUntil(QSize(fWindowWidth, fWindowHeight));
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
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move)
      PlaceAdmissionBanner();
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
  PlaceEscHint();
  if (fSettleSize.isValid() && size() == fSettleSize)
    ReleasePaints(); // the layout has already given the surface its new size
}

// A toggle passes through sizes on its way: the bar shows or hides before the window
// manager applies the new state. Every size the surface is painted at is a full replay of
// the drawing, so it is painted once, at the size the window settles at.
void TfrmMain::HoldPaintsUntil(const QSize &Size) {
  if (size() == Size)
    return;
  fSettleSize = Size;
  fUi->viewport->setUpdatesEnabled(false);
  if (fSettleTimer == nullptr) {
    fSettleTimer = new QTimer(this);
    fSettleTimer->setSingleShot(true);
    connect(fSettleTimer, &QTimer::timeout, this, &TfrmMain::ReleasePaints);
  }
  fSettleTimer->start(cSettleTimeoutMs);
}

void TfrmMain::ReleasePaints() {
  fSettleSize = QSize();
  if (fSettleTimer != nullptr)
    fSettleTimer->stop();
  fUi->viewport->setUpdatesEnabled(true); // and repaints it
}

void TfrmMain::PlaceEscHint() {
  fEscHint->adjustSize();
  fEscHint->move((width() - fEscHint->width()) / 2, height() / 6);
}

// A child of the window over the surface, not of the surface: never in the drawing's pixels.
void TfrmMain::ShowEscHint() {
  auto *Effect = static_cast<QGraphicsOpacityEffect *>(fEscHint->graphicsEffect());
  Effect->setOpacity(1.0);
  PlaceEscHint();
  fEscHint->raise();
  fEscHint->show();
  QTimer::singleShot(cEscHintShown, fEscHint, [this, Effect] {
    auto *Fade = new QPropertyAnimation(Effect, "opacity", fEscHint);
    Fade->setDuration(cEscHintFadeMs);
    Fade->setEndValue(0.0);
    connect(Fade, &QPropertyAnimation::finished, fEscHint, &QWidget::hide);
    Fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void TfrmMain::PlaceAdmissionBanner() {
  const QRect Surface = fUi->viewport->geometry();
  fAdmissionBanner->setGeometry(Surface.left(), Surface.top(), Surface.width(), fAdmissionBanner->sizeHint().height());
  fAdmissionBanner->raise();
}

// Runs on the main thread. Only the device's name and the code are shown: the presenter reads
// the code out or the device's user reads it off the screen.
void TfrmMain::TetheringManagerAdmissionCode(const std::optional<TPendingCode> &ACode) {
  if (!ACode) {
    fAdmissionBanner->hide();
    return;
  }
  const QString Code = ACode->Code.left(3) + QLatin1Char(' ') + ACode->Code.mid(3);
  // The code first: a long name is cut, never the code.
  const QString Lead = QStringLiteral("Code %1 \u2014 enter it on ").arg(Code);
  const QFontMetrics Metrics(fAdmissionBanner->font());
  const int Room = fUi->viewport->width() - Metrics.horizontalAdvance(Lead) - 40;
  fAdmissionBanner->setText(Lead + QStringLiteral("\u201c%1\u201d").arg(Metrics.elidedText(ShownDeviceName(ACode->DeviceName), Qt::ElideMiddle, std::max(Room, 40))));
  PlaceAdmissionBanner();
  fAdmissionBanner->show();
}

void TfrmMain::UpdateScreenMenu() {
  const QList<QScreen *> Screens = QGuiApplication::screens();
  fScreenMenu->clear();
  qDeleteAll(fScreenMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
  if (Screens.size() < 2) {
    fUi->btnFullScreen->setMenu(nullptr);
    fUi->btnFullScreen->setPopupMode(QToolButton::DelayedPopup);
    return;
  }
  const QScreen *Target = FullScreenTarget();
  auto *Choice = new QActionGroup(fScreenMenu); // one monitor at a time, shown as radio items
  for (QScreen *Screen : Screens) {
    QAction *Action = fScreenMenu->addAction(ScreenLabel(*Screen));
    Action->setCheckable(true);
    Choice->addAction(Action);
    Action->setChecked(Screen == Target);
    const QString Name = Screen->name();
    connect(Action, &QAction::triggered, this,
            [this, Name] { CallReported("btnFullScreen.menu", [&] { ChooseScreen(Name); }); });
  }
  fUi->btnFullScreen->setMenu(fScreenMenu);
  fUi->btnFullScreen->setPopupMode(QToolButton::MenuButtonPopup);
}

// Runs inside the chosen action's signal: the menu stays as it is (its group moves the check).
void TfrmMain::ChooseScreen(const QString &Name) {
  if (fKeepSettings)
    QSettings().setValue(cFullScreenScreenKey, Name);
  else
    fChosenScreen = Name;
  btnFullScreenClick();
}

void TfrmMain::btnConnectClick() {
  if (fConnectPanel == nullptr) {
    fConnectPanel = new TfrmConnect(*fGate, fWebServer.get(), fWebAddress, this);
    connect(fConnectPanel, &TfrmConnect::Changed, this,
            [this] { CallReported("frmConnect.Changed", [this] { UpdateLinkStatus(); }); });
    connect(fConnectPanel, &TfrmConnect::Forgotten, this,
            Reported("frmConnect.Forgotten", this, &TfrmMain::frmConnectForgotten));
  }
  fConnectPanel->Refresh(LinkFacts(), fTetheringManager->PairedManagers(), fTetheringManager->WaitingManagers());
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
      BoardRequest({TRequestKind::rkLeave, TBoard::LanDevice(Manager.ManagerIdentifier), {}}, "frmConnect.Forgotten");
    if (fWebServer && fWebServer->EndSessionsOf(Id))
      BoardRequest({TRequestKind::rkLeave, TBoard::WebDevice(Id), {}}, "frmConnect.Forgotten");
  }
  UpdateLinkStatus();
}

TLinkFacts TfrmMain::LinkFacts() const {
  TLinkFacts Facts;
  Facts.Name = ComputerName();
  Facts.Addresses = ReachableAddresses(fListenAddress);
  const std::uint16_t Discovery = fTetheringManager->DiscoveryPort();
  const std::uint16_t Tcp = fTetheringManager->TcpPort();
  Facts.Listening = Discovery != 0 && Tcp != 0;
  Facts.DiscoveryPort = Facts.Listening ? Discovery : fWantedDiscoveryPort;
  Facts.TcpPort = Facts.Listening ? Tcp : fWantedTcpPort;
  // Strangers waiting for a code are no devices of the board's: only admitted ones count.
  Facts.Devices = fTetheringManager->AdmittedManagers().size() + (fWebServer ? fWebServer->Joined().size() : 0);
  if (const auto Problem = fStore->Problem())
    Facts.StoreProblem = Problem->toStdString();
  return Facts;
}

void TfrmMain::UpdateLinkStatus() {
  const TLinkFacts Facts = LinkFacts();
  if (fConnectPanel != nullptr && fConnectPanel->isVisible())
    fConnectPanel->Refresh(Facts, fTetheringManager->PairedManagers(), fTetheringManager->WaitingManagers());
  // The label never widens the window (its size policy ignores the text): a long text wraps
  // onto two lines and is whole in the tooltip.
  const QString Text = fBarMessage.isEmpty() ? LinkStatusText(Facts) : fBarMessage;
  fUi->lblWhere->setText(Text);
  fUi->lblWhere->setToolTip(Text);
}

// Runs on the communication thread: reads only the connecting profile and the environment,
// and never touches the scene or the window. The name goes to the profile that connected,
// so with several clients each hears it once.
void TfrmMain::TetheringAppProfileAfterConnectProfile(const TTetheringProfileInfo &AProfileInfo) {
  const TTetheringProfileInfo Profile = AProfileInfo;
  const std::string Name = ComputerName();
  (void)fTetheringAppProfile->SendString(Profile, cDesktopNameHint, Name);
  fSurfaceAnnouncer->Tell(Profile);
}

// The sender learns what became of each resource: refused as an unknown hint, as not what
// its hint promises, or by the board; otherwise it was applied.
void TfrmMain::TetheringAppProfileResourceReceived(const TRemoteResource &AResource) {
  using enum TResourceStatus;
  constexpr std::string_view cWhere = "TetheringAppProfile.ResourceReceived";
  const std::string Device = TBoard::LanDevice(AResource.FromProfile.ManagerIdentifier);
  const bool IsStream = AResource.Value.DataType == TResourceType::rtStream;
  TResourceStatus Status = rsUnknownHint;
  if (AResource.Hint == cSceneUpdateHint) // a string has no action to read
    Status = IsStream ? BoardRequest({TRequestKind::rkAction, Device, AResource.Value.Bytes()}, cWhere) : rsMalformed;
  else if (AResource.Hint == cUndoStrokeHint) // a string; a stream under this hint is a client's mistake
    Status = IsStream ? rsMalformed : BoardRequest({TRequestKind::rkUndoStroke, Device, {}}, cWhere);
  else if (AResource.Hint == cSceneProgressHint)
    Status = IsStream ? fLiveInk->Progress(Device, AResource.Value.Bytes()) : rsMalformed;
  if (Status != rsApplied)
    AResource.Refuse(Status);
}

TResourceStatus TfrmMain::BoardRequest(const TBoardRequest &Request, std::string_view Where) {
  if (!fBoard) // the window is closing
    return TResourceStatus::rsFailed;
  const TResourceStatus Status = fBoard->Submit(Request);
  // Nothing of its own to undo is a device's ordinary word; other refusals are reported.
  if (Status != TResourceStatus::rsApplied && Status != TResourceStatus::rsNotAllowed && !fBoard->Refusal().empty())
    ReportHandlerRefusal(Where, fBoard->Refusal());
  return Status;
}

// Only an explicit unpair from a client lands here; a lost connection keeps the drawing.
void TfrmMain::TetheringManagerUnPairManager(const TTetheringManagerInfo &AManagerInfo) {
  BoardRequest({TRequestKind::rkUnpair, TBoard::LanDevice(AManagerInfo.ManagerIdentifier), {}},
               "TetheringManager.UnPairManager");
}

std::optional<QString> TfrmMain::SaveBoardTo(const QString &PngPath) {
  if (!fBoard)
    return QStringLiteral("the window is closing");
  auto Error = SaveBoard(fBoard->Scene(), SurfaceSize(), SurfacePixelRatio(), PngPath);
  if (!Error)
    fBoard->MarkSaved();
  return Error;
}

void TfrmMain::SaveBoardToPictures() {
  const auto Pictures = PicturesFolder();
  if (!Pictures) {
    ShowBarMessage(QStringLiteral("Not saved: there is no Pictures folder to save into (HOME is not set)"));
    return;
  }
  const QString Folder = *Pictures;
  if (!QDir().mkpath(Folder)) {
    ShowBarMessage(QStringLiteral("Not saved: cannot make the folder %1").arg(Folder));
    return;
  }
  const QString Path = Folder + QLatin1Char('/') + BoardFileName();
  if (const auto Error = SaveBoardTo(Path))
    ShowBarMessage(QStringLiteral("Not saved: %1").arg(*Error));
  else
    ShowBarMessage(QStringLiteral("Saved \u201c%1\u201d and its recording in %2").arg(QFileInfo(Path).fileName(), Folder));
}

std::optional<QString> TfrmMain::OpenBoard(const QString &Path) {
  if (!fBoard)
    return QStringLiteral("the window is closing");
  std::vector<TSceneAction> Actions;
  try {
    Actions = LoadBoard(Path);
  } catch (const ERecordingError &Error) {
    return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(Error.what()));
  }
  if (const auto Full = fBoard->Fits(Actions))
    return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(*Full));
  fBoard->Replace(Actions, true);
  return std::nullopt;
}

// The journal a run before left (it ended without its window being closed) is kept aside
// while this run journals its own, and offered in the bar.
void TfrmMain::StartJournal(const QString &Path, bool Restore) {
  if (Path.isEmpty()) {
    if (Restore)
      ShowBarMessage(QStringLiteral("Nothing to restore: this desktop keeps no journal of its board (HOME is not set)"),
                     cBarErrorShown);
    return;
  }
  const QString Last = TBoardJournal::LastPath(Path);
  if (QFileInfo::exists(Path)) {
    QFile::remove(Last);
    QFile::rename(Path, Last);
  }
  fBoard->SetJournal(std::make_unique<TBoardJournal>(Path));
  auto Read = std::make_unique<TJournalRead>(
      ReadJournal(Last, fBoard->Limits().MaxKeptPoints, fBoard->Limits().MaxKeptActions));
  if (Read->Problem) {
    const auto Aside = Admission::KeepAside(Last);
    ShowBarMessage(QStringLiteral("The last board cannot be restored: %1 (%2)")
                       .arg(*Read->Problem, Aside ? QStringLiteral("set aside as %1").arg(*Aside) : Last),
                   cBarErrorShown);
    return;
  }
  if (Read->Actions.empty()) {
    if (Restore)
      ShowBarMessage(QStringLiteral("Nothing to restore: the last board was closed or empty"), cBarErrorShown);
    return;
  }
  fLastBoard = std::move(Read);
  fUi->btnRestore->setText(QStringLiteral("Restore the last board (%1, %2)")
                               .arg(StrokeCount(fLastBoard->Strokes),
                                    QLocale().toString(fLastBoard->Written, QLocale::ShortFormat)));
  fUi->btnRestore->show();
  if (Restore)
    btnRestoreClick();
}

// The restored board is journalled anew, so the last run's file is no longer needed.
void TfrmMain::btnRestoreClick() {
  if (!fLastBoard || !fBoard)
    return;
  fBoard->Replace(fLastBoard->Actions, false);
  const std::uint32_t Strokes = fLastBoard->Strokes;
  fLastBoard.reset();
  fUi->btnRestore->hide();
  if (const auto *Journal = fBoard->Journal())
    QFile::remove(TBoardJournal::LastPath(Journal->Path()));
  ShowBarMessage(QStringLiteral("Restored the last board (%1)").arg(StrokeCount(Strokes)));
}

void TfrmMain::closeEvent(QCloseEvent *Event) {
  if (fBoard && fBoard->Unsaved()) {
    QMessageBox Ask(QMessageBox::Question, windowTitle(), QStringLiteral("Save this board?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    Ask.setObjectName(QStringLiteral("dlgSaveBoard"));
    Ask.setInformativeText(QStringLiteral("It goes into your Pictures folder, with its recording."));
    Ask.setDefaultButton(QMessageBox::Save);
    const int Answer = Ask.exec();
    if (Answer == QMessageBox::Save)
      SaveBoardToPictures();
    // Cancelled, or not saved (the bar says why): the window stays.
    if (Answer == QMessageBox::Cancel || (Answer == QMessageBox::Save && fBoard->Unsaved())) {
      Event->ignore();
      return;
    }
  }
  if (fBoard && fBoard->Journal())
    fBoard->Journal()->Discard();
  QWidget::closeEvent(Event);
}

QString TfrmMain::BarText() const { return fUi->lblWhere->text(); }

// The message stands in for the link's state until its time is up, whatever the link does
// meanwhile: a client connecting a moment after the start must not wipe out why the board
// given was not opened.
void TfrmMain::ShowBarMessage(const QString &Text, std::chrono::milliseconds For) {
  if (fBarMessageTimer == nullptr) {
    fBarMessageTimer = new QTimer(this);
    fBarMessageTimer->setSingleShot(true);
    connect(fBarMessageTimer, &QTimer::timeout, this, [this] {
      CallReported("frmMain.barMessage", [this] {
        fBarMessage.clear();
        UpdateLinkStatus();
      });
    });
  }
  fBarMessage = Text;
  fBarMessageTimer->start(For);
  UpdateLinkStatus();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *Event) {
  const QList<QUrl> Urls = Event->mimeData()->urls();
  if (Urls.size() == 1 && Urls.front().isLocalFile())
    Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *Event) {
  const QList<QUrl> Urls = Event->mimeData()->urls();
  if (Urls.size() != 1 || !Urls.front().isLocalFile())
    return;
  const QString Path = Urls.front().toLocalFile();
  CallReported("frmMain.drop", [&] { OpenBoardAndSay(Path); });
  Event->acceptProposedAction();
}

std::optional<QString> TfrmMain::OpenBoardAndSay(const QString &Path) {
  auto Error = OpenBoard(Path);
  if (Error)
    ShowBarMessage(QStringLiteral("Not opened: %1").arg(*Error), cBarErrorShown);
  else
    ShowBarMessage(QStringLiteral("Opened \u201c%1\u201d").arg(QFileInfo(Path).fileName()));
  return Error;
}
