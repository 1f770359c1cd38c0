// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of TfrmMain: scene lifetime, painting, entering and leaving full screen, the
// tethering link that turns received resources into scene actions, the bar's texts, and
// saving and opening the board.
#include "formMain.h"

#include "BoardFile.h"
#include "DeviceName.h"
#include "LinkStatus.h"
#include "LiveInk.h"
#include "SurfaceAnnouncer.h"
#include "formConnect.h"
#include "ink/InkProgress.h"
#include "recording/Recording.h"
#include "rtl/Environment.h"
#include "rtl/Errors.h"
#include "scene/uScene.h"
#include "ui/FrameRepaint.h"
#include "ui/HandlerErrors.h"
#include "ui/PaintTrace.h"
#include "ui/Viewport3D.h"
#include "ui_formMain.h"
#include "web/WebServer.h"

#include <QActionGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <stdexcept>
#include <string>

namespace {

constexpr const char *cSceneUpdate = "SceneUpdate";
constexpr const char *cDesktopName = "DesktopName";
/// A client's "undo my last stroke": its last stroke goes, with the pen actions it sent for it.
constexpr const char *cUndoStroke = "UndoStroke";

// A page's name in the stroke ledger; LAN devices go by their manager's identifier.
std::string WebDeviceKey(const TWebDevice &Device) { return "web:" + Device.Id.toHex().toStdString(); }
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

// A client on the LAN is not trusted to keep the drawing within memory. 4M points take 32 MB
// in the scene and some 100 MB in the surface's retained commands, and a full replay of them
// takes seconds; past these limits a kept action is refused until a client clears or undoes.
constexpr std::uint64_t cMaxKeptPoints = 4'000'000;
constexpr std::uint32_t cMaxKeptActions = 1'000'000;

// Raises std::length_error when keeping Action would take the drawing past its limits.
void CheckRoom(const TScene &Scene, const TSceneAction &Action) {
  if (!TScene::IsKeptKind(Action.Action))
    return;
  if (Scene.ActionCount() >= cMaxKeptActions || Scene.KeptPointCount() + Action.PointCount > cMaxKeptPoints)
    throw std::length_error("the drawing is full (" + std::to_string(Scene.ActionCount()) + " actions, " +
                            std::to_string(Scene.KeptPointCount()) + " points): an action of " +
                            std::to_string(Action.PointCount) + " points was refused; clear or undo to go on");
}

// "COMPUTERNAME" when it is set, else the host's name: on Linux the variable is normally
// unset, and an empty name tells the client nothing.
std::string ComputerName() {
  std::string Name = GetEnvironmentVariable("COMPUTERNAME");
  return Name.empty() ? GetHostName() : Name;
}

std::span<const std::uint8_t> AsBytes(const QByteArray &Bytes) {
  return {reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())};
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
  fTetheringAppProfile->SetGroup("Tolvane");
  fSurfaceAnnouncer = std::make_unique<TSurfaceAnnouncer>(*fTetheringManager, *fTetheringAppProfile, "Tolvane");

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
  if (Web.Enabled)
    StartWebServer(std::move(Web));
}

// The page's actions come on the main thread, like the link's resources.
void TfrmMain::StartWebServer(TWebOptions Web) {
  fWebAddress = Web.Address;
  fWebServer = std::make_unique<TWebServer>(*fGate, Web.Settings);
  fWebServer->SetDesktopName(QString::fromStdString(ComputerName()));
  fWebServer->SetSurface(SurfaceSize());
  fWebServer->SetActionHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
    fLiveInk->ActionArriving(TLiveInk::WebClient(Device.Id), AsBytes(Bytes));
    return WebPageAction(Bytes, Device);
  });
  fWebServer->SetProgressHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
    CallReported("WebServer.Progress", [&] { (void)fLiveInk->Progress(TLiveInk::WebClient(Device.Id), AsBytes(Bytes)); });
  });
  fWebServer->SetUndoHandler([this](const TWebDevice &Device) { return WebPageUndoStroke(Device); });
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

// Every handler is wired here. Qt's frames must not unwind an exception, so each slot
// reports its own errors (Reported, CallReported).
void TfrmMain::WireHandlers() {
  connect(fUi->btnFullScreen, &QToolButton::clicked, this,
          Reported("btnFullScreen.clicked", this, &TfrmMain::btnFullScreenClick));
  connect(fUi->btnConnect, &QToolButton::clicked, this, Reported("btnConnect.clicked", this, &TfrmMain::btnConnectClick));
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
            CallReported("TetheringManager.LostConnection",
                         [&] { fLiveInk->ClientGone(TLiveInk::LanClient(AManagerInfo.ManagerIdentifier)); });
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
  fScene = std::make_unique<TScene>();
  fLedger.Forget();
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
  if (fScene)
    fScene.reset();
}

void TfrmMain::viewportPaint(TCanvas &Canvas, const TRectF &ARect) {
  if (fScene)
    fScene->Render(Canvas, ARect);
}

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
      fLiveInk->ClientGone(TLiveInk::LanClient(Manager.ManagerIdentifier));
    if (fWebServer && fWebServer->EndSessionsOf(Id))
      fLiveInk->ClientGone(TLiveInk::WebClient(Id));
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
  (void)fTetheringAppProfile->SendString(Profile, cDesktopName, Name);
  fSurfaceAnnouncer->Tell(Profile);
}

// The sender learns what became of each resource: refused as an unknown hint, malformed,
// or the drawing full; otherwise it was applied. A refusal changes nothing and repaints
// nothing. Errors of decoding and of the drawing's limits still raise, for the report.
void TfrmMain::TetheringAppProfileResourceReceived(const TRemoteResource &AResource) {
  using enum TResourceStatus;
  const std::string Client = TLiveInk::LanClient(AResource.FromProfile.ManagerIdentifier);
  if (AResource.Hint == cSceneProgressHint) {
    if (AResource.Value.DataType != TResourceType::rtStream) {
      AResource.Refuse(rsMalformed);
      return;
    }
    TStream &Stream = AResource.Value.AsStream();
    std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Stream.Size()));
    Stream.SetPosition(0);
    Stream.Read(Bytes.data(), Stream.Size());
    if (const TResourceStatus Status = fLiveInk->Progress(Client, Bytes); Status != rsApplied)
      AResource.Refuse(Status);
    return;
  }
  if (AResource.Hint == cUndoStroke) {
    // The request is a string; a stream under this hint is a client's mistake, not an undo.
    if (AResource.Value.DataType != TResourceType::rtString) {
      AResource.Refuse(rsMalformed);
      return;
    }
    if (!UndoStrokeOf(AResource.FromProfile.ManagerIdentifier))
      AResource.Refuse(rsNotAllowed); // nothing of its own to undo
    return;
  }
  if (AResource.Hint != cSceneUpdate) {
    AResource.Refuse(rsUnknownHint);
    return;
  }
  // A string under this hint has no stream to read.
  if (AResource.Value.DataType != TResourceType::rtStream) {
    AResource.Refuse(rsMalformed);
    return;
  }
  if (!fScene) { // the window is closing
    AResource.Refuse(rsFailed);
    return;
  }
  TStream &Stream = AResource.Value.AsStream();
  std::uint8_t Kind = 0;
  Stream.SetPosition(0);
  if (Stream.Read(&Kind, 1) == 1)
    fLiveInk->ActionArriving(Client, std::span(&Kind, 1));
  ApplySceneUpdate(Stream, AResource.FromProfile.ManagerIdentifier,
                   [&](TResourceStatus Status) { AResource.Refuse(Status); });
}

void TfrmMain::ApplySceneUpdate(TStream &Stream, const std::string &Device,
                                const std::function<void(TResourceStatus)> &Refuse) {
  using enum TResourceStatus;
  Stream.SetPosition(0);
  if (Stream.Size() <= 0) {
    Refuse(rsMalformed);
    return;
  }
  TSceneAction NewAction;
  try {
    TScene::ActionFromStream(NewAction, Stream);
  } catch (const EReadError &) {
    Refuse(rsMalformed);
    throw;
  } catch (const ERangeError &) {
    Refuse(rsMalformed);
    throw;
  }
  // One action per update: bytes after it are not a second action taken silently, and not
  // dropped silently either; the whole update is refused.
  if (const std::int64_t Extra = Stream.Remaining(); Extra != 0) {
    Refuse(rsMalformed);
    throw EReadError("a scene update holds " + std::to_string(Extra) + " bytes after its one action");
  }
  try {
    CheckRoom(*fScene, NewAction);
  } catch (const std::length_error &) {
    Refuse(rsFull);
    throw;
  }
  fLedger.Apply(*fScene, NewAction, Device);
  fUi->viewport->InvalidateRect(fUi->viewport->ClipRect());
}

// The page hears the same refusals as a LAN client, in words it can show; the error is
// reported on standard error as for the link.
TWebReply TfrmMain::WebPageAction(const QByteArray &Bytes, const TWebDevice &Device) {
  using enum TResourceStatus;
  TResourceStatus Status = rsApplied;
  if (!fScene)
    return {static_cast<std::uint8_t>(rsFailed), tr("The desktop is closing.")};
  TPointerStream Stream(
      std::span(reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())));
  CallReported("WebServer.Action", [&] {
    try {
      ApplySceneUpdate(Stream, WebDeviceKey(Device), [&](TResourceStatus Refusal) { Status = Refusal; });
    } catch (...) {
      if (Status == rsApplied)
        Status = rsFailed;
      throw;
    }
  });
  switch (Status) {
  case rsApplied:
    return {};
  case rsMalformed:
    return {static_cast<std::uint8_t>(Status), tr("The desktop could not read this action: nothing was drawn.")};
  case rsFull:
    return {static_cast<std::uint8_t>(Status), tr("The drawing is full: clear it or undo to go on.")};
  default:
    return {static_cast<std::uint8_t>(Status), tr("The desktop could not take this action.")};
  }
}

TWebReply TfrmMain::WebPageUndoStroke(const TWebDevice &Device) {
  if (UndoStrokeOf(WebDeviceKey(Device)))
    return {};
  return {static_cast<std::uint8_t>(TResourceStatus::rsNotAllowed), tr("Nothing of yours is on the board to undo.")};
}

bool TfrmMain::UndoStrokeOf(const std::string &Device) {
  if (!fScene || !fLedger.UndoStroke(*fScene, Device))
    return false;
  fUi->viewport->InvalidateRect(fUi->viewport->ClipRect());
  return true;
}

// Only an explicit unpair from a client lands here; a lost connection keeps the drawing.
void TfrmMain::TetheringManagerUnPairManager(const TTetheringManagerInfo &AManagerInfo) {
  fLiveInk->ClientGone(TLiveInk::LanClient(AManagerInfo.ManagerIdentifier));
  if (!fScene)
    return;
  fScene->Clear();
  fLedger.Forget();
  fUi->viewport->InvalidateRect(fUi->viewport->ClipRect());
}

std::optional<QString> TfrmMain::SaveBoardTo(const QString &PngPath) {
  if (!fScene)
    return QStringLiteral("the window is closing");
  return SaveBoard(*fScene, SurfaceSize(), SurfacePixelRatio(), PngPath);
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

std::optional<QString> TfrmMain::ReadBoard(const QString &Path, std::vector<TSceneAction> &Actions) {
  try {
    Actions = LoadBoard(Path);
  } catch (const ERecordingError &Error) {
    return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(Error.what()));
  }
  // Checked on a scratch drawing, so a board past the limits changes nothing.
  TScene Trial;
  for (const auto &Action : Actions) {
    try {
      CheckRoom(Trial, Action);
    } catch (const std::length_error &Error) {
      return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(Error.what()));
    }
    Trial.AddAction(Action);
  }
  return std::nullopt;
}

std::optional<QString> TfrmMain::OpenBoard(const QString &Path) {
  if (!fScene)
    return QStringLiteral("the window is closing");
  std::vector<TSceneAction> Actions;
  if (auto Error = ReadBoard(Path, Actions))
    return Error;
  ShowBoard(Actions);
  return std::nullopt;
}

void TfrmMain::ShowBoard(const std::vector<TSceneAction> &Actions) {
  if (!fScene)
    return;
  fScene->Clear();
  fLedger.Forget(); // what was opened is nobody's to undo
  for (const auto &Action : Actions)
    fScene->AddAction(Action);
  fUi->viewport->InvalidateRect(fUi->viewport->ClipRect());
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
