// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientWindow.h"

#include "BoardFile.h"
#include "DrawingSurface.h"
#include "Letterbox.h"
#include "ToolPanel.h"
#include "link/DiscoveryTarget.h"
#include "rtl/Environment.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto cNameTimeout = 2s;
/// While not drawing on a desktop, the list is looked for again this often: a desktop
/// started after the client shows up by itself.
constexpr auto cRefreshInterval = 5s;

std::string ClientName() {
  const std::string Host = GetHostName();
  return "tolvane-draw" + (Host.empty() ? std::string() : " on " + Host);
}

} // namespace

TClientWindow::TClientWindow(TDiscoveryOptions Discovery, QWidget *Parent)
    : QMainWindow(Parent), fDiscovery(std::move(Discovery)), fLink(ClientName()) {
  setWindowTitle(tr("Tolvane Draw"));

  auto *Central = new QWidget(this);
  auto *Layout = new QVBoxLayout(Central);
  Layout->setContentsMargins(4, 4, 4, 4);

  auto *Bar = new QHBoxLayout;
  fDesktopList = new QComboBox(Central);
  fDesktopList->setMinimumContentsLength(24);
  fDesktopList->setPlaceholderText(tr("No desktop found"));
  fRefresh = new QPushButton(tr("Refresh"), Central);
  fConnect = new QPushButton(tr("Connect"), Central);
  fAddress = new QLineEdit(Central);
  fAddress->setPlaceholderText(tr("or an address, e.g. 192.0.2.7"));
  fDisconnect = new QPushButton(tr("Disconnect"), Central);
  fReconnect = new QPushButton(tr("Reconnect"), Central);
  for (QWidget *Widget : std::initializer_list<QWidget *>{fDesktopList, fRefresh, fConnect, fAddress, fDisconnect, fReconnect})
    Bar->addWidget(Widget);
  Layout->addLayout(Bar);

  fTools = new TToolPanel(Central);
  Layout->addWidget(fTools);
  fSurface = new TDrawingSurface(fScene, Central);
  fLetterbox = new TLetterbox(fSurface, Central);
  Layout->addWidget(fLetterbox, 1);
  setCentralWidget(Central);

  fStatus = new QLabel(statusBar());
  statusBar()->addWidget(fStatus, 1);

  connect(fRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(fConnect, &QPushButton::clicked, this, [this] {
    if (!fAddress->text().trimmed().isEmpty())
      ConnectToAddress(fAddress->text().trimmed());
    else
      ConnectToListed(fDesktopList->currentIndex());
  });
  connect(fAddress, &QLineEdit::returnPressed, fConnect, &QPushButton::click);
  // A desktop picked from the list is the choice: an address typed before is no longer.
  connect(fDesktopList, &QComboBox::activated, fAddress, &QLineEdit::clear);
  connect(fDisconnect, &QPushButton::clicked, this, [this] { Disconnect(); });
  connect(fReconnect, &QPushButton::clicked, this, [this] { Reconnect(); });
  fNameTimer.setSingleShot(true);
  connect(&fNameTimer, &QTimer::timeout, this, [this] { NameLearnt({}); });
  fRefreshTimer.setInterval(cRefreshInterval);
  connect(&fRefreshTimer, &QTimer::timeout, this, [this] { RefreshQuietly(); });
  fRefreshTimer.start();

  fSurface->OnStrokeBegins = [this] { StrokeBegins(); };
  fSurface->OnStrokeEnded = [this] { StrokeEnded(); };
  fSurface->OnStrokeCancelled = [this] {
    fProgress.Cancel();
    fDrawingPen.clear();
    for (TScene *Scene : {&fScene, &fOwn}) { // the pen actions put in for it, last in both
      Scene->AddAction({TSceneActionType::saUndo, 0, {}, 0});
      Scene->AddAction({TSceneActionType::saUndo, 0, {}, 0});
    }
  };
  fTools->OnUndo = [this] { Undo(); };
  fTools->OnRedo = [this] { Redo(); };
  fTools->OnClear = [this] { ClearBoard(); };
  fTools->OnBackground = [this](TAlphaColor Color) { SetBackground(Color); };
  fTools->OnSave = [this] { SaveAs(); };
  fTools->OnPenOnly = [this](bool PenOnly) { fSurface->SetPenOnly(PenOnly); };
  fSurface->OnPenOnly = [this] { fTools->PenOnlyAction()->setChecked(true); };
  // The text boxes would take Ctrl+Z for their own text; watched, the drawing keeps it.
  for (QWidget *Box : findChildren<QLineEdit *>())
    Box->installEventFilter(this);
  for (QWidget *Box : findChildren<QAbstractSpinBox *>())
    Box->installEventFilter(this);

  fLink.OnDesktopsFound = [this](const std::vector<TDesktop> &Desktops) { DesktopsFound(Desktops); };
  fLink.OnNameReceived = [this](const std::string &Name) {
    if (fLearningNames) {
      NameLearnt(Name);
      return;
    }
    fNameAnnounced = true;
    ShowStatus(tr("Connected to %1").arg(QString::fromStdString(Name)));
  };
  fLink.OnSurfaceReceived = [this](const TDesktopSurface &) { SurfaceReceived(); };
  // May come while a send waits for its answer: it changes only what is shown.
  fLink.OnBoardView = [this](std::span<const std::uint8_t> Message) { BoardViewed(Message); };
  fLink.OnBoardUnfollowed = [this] {
    LeaveBoard();
    ShowStatus(tr("The desktop's board is too large to show here: this shows your own drawing"));
  };
  fLink.OnConnectionLost = [this] {
    ShowStatus(tr("Connection lost — reconnect"));
    UpdateButtons();
  };

  // Wide enough for every tool to be on show, where the screen has the room.
  const int Wide = std::max(900, fTools->sizeHint().width() + 2 * Layout->contentsMargins().left());
  resize(screen() != nullptr ? std::min(Wide, screen()->availableGeometry().width()) : Wide, 640);
  UpdateButtons();
  Refresh();
}

TClientWindow::~TClientWindow() = default;

bool TClientWindow::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    const auto *Key = static_cast<QKeyEvent *>(Event);
    const QKeySequence Pressed(Key->keyCombination());
    const auto Ours = [&](const QAction *Action) { return Action->shortcuts().contains(Pressed); };
    // Left unaccepted, so the shortcut goes to the tools' action and not to the text box.
    if (Ours(fTools->UndoAction()) || Ours(fTools->RedoAction()))
      return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TClientWindow::closeEvent(QCloseEvent *Event) {
  Disconnect();
  Event->accept();
}

QString TClientWindow::StatusText() const { return fStatus->text(); }

void TClientWindow::ShowStatus(const QString &Text) { fStatus->setText(Text); }

void TClientWindow::UpdateButtons() {
  const bool Connected = fLink.Connected() && !fLearningNames; // a name being learnt is no connection
  fDisconnect->setEnabled(Connected);
  fTools->UndoAction()->setEnabled(CanUndo());
  fTools->RedoAction()->setEnabled(!fUndone.empty());
  fReconnect->setVisible(!Connected && fLastDesktop.has_value());
  fConnect->setEnabled(!Connected);
}

void TClientWindow::Refresh() {
  StopLearning();
  ShowStatus(tr("Searching for desktops…"));
  fRefresh->setEnabled(false);
  fLookingForAddress = false;
  // A search still running, the timer's, gives way: the link answers only the last one.
  fSearching = true;
  fQuietSearch = false;
  fLink.Discover(fDiscovery);
}

void TClientWindow::RefreshQuietly() {
  if (IsConnected() || fLearningNames || fSearching || fConnecting || QApplication::activeModalWidget() != nullptr ||
      fDesktopList->view()->isVisible())
    return;
  fSearching = true;
  fQuietSearch = true;
  fLink.Discover(fDiscovery);
}

void TClientWindow::DesktopsFound(const std::vector<TDesktop> &Desktops) {
  fRefresh->setEnabled(true);
  fSearching = false;
  const bool Quiet = std::exchange(fQuietSearch, false);
  if (std::exchange(fLookingForAddress, false)) {
    // A flood on its discovery port can starve the replies while its TCP port still answers.
    std::optional<TDesktop> Found = Desktops.empty() ? fLink.Reach(fTypedHost, fTcpPort) : Desktops.front();
    if (Found)
      ConnectTo(*Found);
    else
      ShowStatus(tr("No desktop answered at %1").arg(fTypedAddress));
    return;
  }
  std::vector<TDesktop> Found = Desktops;
  for (auto &Desktop : Found)
    if (const auto Known = fKnownNames.find(Desktop.Manager.ManagerIdentifier); Known != fKnownNames.end())
      Desktop.Name = Known->second;
  const bool Unchanged = std::equal(Found.begin(), Found.end(), fDesktops.begin(), fDesktops.end(), [](const auto &A, const auto &B) {
    return A.Manager.ManagerIdentifier == B.Manager.ManagerIdentifier && A.Label() == B.Label();
  });
  fDesktops = std::move(Found);
  if (!Unchanged)
    ListDesktops(); // a search that found the same leaves the list alone, open or not
  // The timer's search says what it found only over what the last search said.
  if (!fLink.Connected() && (!Quiet || StatusText() == fFoundText)) {
    fFoundText = fDesktops.empty()      ? tr("No desktop found — refresh, or type its address")
                 : fDesktops.size() == 1 ? tr("1 desktop found")
                                         : tr("%1 desktops found").arg(fDesktops.size());
    ShowStatus(fFoundText);
  }
  // A desktop announces its name on connection: while not drawing on one, connect to each
  // not heard yet briefly to hear it (leaving without unpairing, so no drawing is cleared).
  const bool Unheard = std::any_of(fDesktops.begin(), fDesktops.end(),
                                   [&](const auto &Desktop) { return !fKnownNames.contains(Desktop.Manager.ManagerIdentifier); });
  if (!fLink.Connected() && Unheard && !fConnecting) { // a search may end inside a connect's wait
    fLearningNames = true;
    fLearning = 0;
    UpdateButtons();
    LearnNextName();
  }
}

void TClientWindow::ListDesktops() {
  const QVariant Chosen = fDesktopList->currentData();
  fDesktopList->clear();
  for (const auto &Desktop : fDesktops)
    fDesktopList->addItem(QString::fromStdString(Desktop.Label()), QString::fromStdString(Desktop.Manager.ManagerIdentifier));
  if (!fDesktops.empty())
    fDesktopList->setCurrentIndex(std::max(fDesktopList->findData(Chosen), 0));
}

void TClientWindow::LearnNextName() {
  while (fLearningNames && fLearning < fDesktops.size()) {
    if (fKnownNames.contains(fDesktops[fLearning].Manager.ManagerIdentifier)) {
      ++fLearning;
      continue;
    }
    if (fLink.Visit(fDesktops[fLearning]) == TConnectResult::crConnected) {
      fNameTimer.start(cNameTimeout);
      return; // NameLearnt goes on
    }
    ++fLearning;
  }
  StopLearning();
}

void TClientWindow::NameLearnt(const std::string &Name) {
  if (!fLearningNames)
    return;
  fNameTimer.stop();
  fLink.Leave();
  if (fLearning < fDesktops.size())
    fKnownNames[fDesktops[fLearning].Manager.ManagerIdentifier] = Name;
  if (fLearning < fDesktops.size() && !Name.empty()) {
    fDesktops[fLearning].Name = Name;
    fDesktopList->setItemText(static_cast<int>(fLearning), QString::fromStdString(fDesktops[fLearning].Label()));
  }
  ++fLearning;
  LearnNextName();
}

void TClientWindow::StopLearning() {
  if (!fLearningNames)
    return;
  fLearningNames = false;
  fNameTimer.stop();
  fLink.Leave();
  UpdateButtons();
}

void TClientWindow::ConnectToListed(int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= fDesktops.size()) {
    ShowStatus(tr("Pick a desktop, or type its address"));
    return;
  }
  ConnectTo(fDesktops[static_cast<std::size_t>(Index)]);
}

void TClientWindow::ConnectToAddress(const QString &Text) {
  const TResolvedTarget Resolved = ResolveDiscoveryTarget(Text.toStdString(), cDefaultDiscoveryPort);
  if (!Resolved.Target) {
    ShowStatus(QString::fromStdString(Resolved.Message));
    return;
  }
  StopLearning();
  TDiscoveryOptions Options = fDiscovery;
  Options.Broadcast = false;
  Options.Targets = {*Resolved.Target};
  ShowStatus(tr("Looking for a desktop at %1…").arg(Text));
  fTypedAddress = Text;
  fTypedHost = Resolved.Target->Address;
  fLookingForAddress = true; // DesktopsFound connects
  fSearching = true;
  fQuietSearch = false;
  fLink.Discover(Options);
}

void TClientWindow::ConnectTo(const TDesktop &Desktop) {
  const QScopedValueRollback Busy(fConnecting, true); // the timer's search waits
  StopLearning(); // a Connect clicked while names are being learnt wins
  ShowStatus(tr("Connecting to %1…").arg(QString::fromStdString(Desktop.Label())));
  fNameAnnounced = false;
  fToldSinceConnect = fSendWhenTold = false;
  switch (const auto Result = AskForCode(fLink.Connect(Desktop), Desktop)) {
  case TConnectResult::crConnected:
    fLastDesktop = Desktop;
    ShowConnected();
    SurfaceReceived();
    if (!fLink.FollowsBoard())
      LeaveBoard();
    SendScene();
    break;
  case TConnectResult::crRefused:
    ShowStatus(tr("%1 refused the connection").arg(QString::fromStdString(Desktop.Label())));
    break;
  case TConnectResult::crNoProfile:
    ShowStatus(tr("%1 refused the drawing").arg(QString::fromStdString(Desktop.Label())));
    break;
  default:
    NotAdmitted(Desktop, Result);
    break;
  }
  UpdateButtons();
}

// While the desktop asks for the code on its screen, asks the user for it; a wrong code says
// so and asks again. Cancelling leaves the desktop.
TConnectResult TClientWindow::AskForCode(TConnectResult Result, const TDesktop &Desktop) {
  const QString Where = QString::fromStdString(Desktop.Name.empty() ? Desktop.Label() : Desktop.Name);
  while (Result == TConnectResult::crNeedsCode || Result == TConnectResult::crWrongCode) {
    ShowStatus(tr("Waiting for the code shown on %1's screen").arg(Where));
    QString Prompt = Result == TConnectResult::crWrongCode
                         ? tr("That code was wrong (%1 tries left). Enter the code shown on %2's screen:")
                               .arg(fLink.TriesLeft())
                               .arg(Where)
                         : tr("%1 asks for the code shown on its screen:").arg(Where);
    // The code still admits this device, but for this run only: say so before it is typed.
    if (const auto Problem = fLink.KeyringProblem())
      Prompt = tr("This device %1: the code admits it until this window closes.\n\n%2")
                   .arg(QString::fromStdString(*Problem), Prompt);
    bool Ok = false;
    const QString Code = QInputDialog::getText(this, tr("Code from %1").arg(Where), Prompt, QLineEdit::Normal, {}, &Ok).trimmed();
    if (!Ok)
      return Result;
    Result = fLink.AnswerCode(Code.toStdString());
  }
  return Result;
}

void TClientWindow::NotAdmitted(const TDesktop &Desktop, TConnectResult Result) {
  fLink.Leave();
  ShowStatus(tr("%1 did not admit this device: %2")
                 .arg(QString::fromStdString(Desktop.Label()), QString::fromStdString(ExplainConnect(Result))));
}

// Brings this client's drawing to a freshly connected desktop: its background when it chose
// one, then its strokes, each with its pen. Nothing is cleared: other clients' work, or a
// board the desktop opened, stays. A desktop that tells the board gets, once it told it, only
// what its board lacks: one that restored its board after a restart holds this client's
// strokes already, as nobody's.
void TClientWindow::SendScene() {
  if (fLink.FollowsBoard()) {
    fUnsent.clear();
    fInFlight.Clear();
    fToResend = StrokesOf(fOwn);
    fResendBackground = fOwn.ClearColor();
    fSendWhenTold = true;
    if (fToldSinceConnect)
      QMetaObject::invokeMethod(this, &TClientWindow::SendMissing, Qt::QueuedConnection);
    return;
  }
  fUnsent.clear();
  if (fOwn.ClearColor() != TAlphaColors::Green)
    fUnsent.push_back({TSceneAction{TSceneActionType::saBackColor, fOwn.ClearColor(), {}, 0}});
  TSceneAction Pen{TSceneActionType::saStrokeColor, TAlphaColors::White, {}, 0};
  TSceneAction Width{TSceneActionType::saPenWidth, 1, {}, 0};
  fInFlight.Clear();
  for (const auto &Action : fOwn.Actions()) {
    fUnsent.push_back({Action});
    if (Action.Action == TSceneActionType::saStrokeColor)
      Pen = Action;
    else if (Action.Action == TSceneActionType::saPenWidth)
      Width = Action;
    else if (Action.Action == TSceneActionType::saFreehand)
      fUnsent.back().Stroke = ShownInFlight() ? fInFlight.Add({Pen, Width, Action}) : 0;
  }
  ShowOver();
  SendUnsent();
}

// A whole board told while connected (a clear, an opened board) may lack strokes of this
// client's: its own drawing loses them too, so that a restarted desktop is not given them
// back. Not while a stroke is drawn or on its way: it could be on the board in a moment.
void TClientWindow::ForgetWhatTheBoardLost(const TBoardPicture &Board) {
  if (!fUnsent.empty() || !fInFlight.Empty() || fSurface->Drawing())
    return;
  const auto Strokes = StrokesOf(fOwn);
  auto Held = HeldBy(Strokes, Board);
  if (Held.size() == Strokes.size())
    return;
  const TAlphaColor Background = fOwn.ClearColor();
  fOwn.Clear();
  fOwn.AddAction({TSceneActionType::saBackColor, Background, {}, 0});
  for (const auto &Group : Held)
    for (const auto &Action : Group)
      fOwn.AddAction(Action);
  fStrokes = std::move(Held); // Undo takes the last group off the end of the drawing
  fUndone.clear();
}

// From the loop, never from inside a send: what was drawn since the connect goes first.
void TClientWindow::SendMissing() {
  if (!std::exchange(fSendWhenTold, false))
    return;
  const auto &Board = fMirror.Picture();
  const TAlphaColor Background = std::exchange(fResendBackground, TAlphaColors::Green);
  if (Background != TAlphaColors::Green && (!Board || Board->Background != Background))
    fUnsent.push_back({TSceneAction{TSceneActionType::saBackColor, Background, {}, 0}});
  for (auto &Group : Board ? MissingFrom(std::exchange(fToResend, {}), *Board) : std::exchange(fToResend, {})) {
    for (const auto &Action : Group)
      fUnsent.push_back({Action});
    fUnsent.back().Stroke = ShownInFlight() ? fInFlight.Add(std::move(Group)) : 0;
  }
  ShowOver();
  if (fLink.Connected())
    SendUnsent();
  UpdateButtons();
}

void TClientWindow::SendAction(const TSceneAction &Action) {
  if (!fLastDesktop)
    return; // not drawing on a desktop
  fUnsent.push_back({Action});
  if (fLink.Connected())
    SendUnsent();
  UpdateButtons();
}

// All of it is queued before any goes: what the desktop tells meanwhile finds it in flight.
void TClientWindow::SendStroke(const std::vector<TSceneAction> &Group) {
  if (!fLastDesktop)
    return;
  for (const auto &Action : Group)
    fUnsent.push_back({Action});
  fUnsent.back().Stroke = ShownInFlight() ? fInFlight.Add(Group) : 0;
  ShowOver();
  if (fLink.Connected())
    SendUnsent();
  UpdateButtons();
}

void TClientWindow::Draw(const TSceneAction &Action) {
  fOwn.AddAction(Action);
  if (!fMirror.Showing())
    fScene.AddAction(Action);
}

// The scene's kept actions change under the stroke being drawn, never the stroke itself.
void TClientWindow::BoardViewed(std::span<const std::uint8_t> Message) {
  const auto Told = fMirror.Apply(Message);
  if (!Told)
    return;
  if (Told->OwnStroke)
    fInFlight.Told(*Told->OwnStroke);
  if (Told->Whole) {
    fInFlight.Whole(*fMirror.Picture());
    if (!std::exchange(fToldSinceConnect, true)) {
      if (fSendWhenTold)
        QMetaObject::invokeMethod(this, &TClientWindow::SendMissing, Qt::QueuedConnection);
    } else {
      ForgetWhatTheBoardLost(*fMirror.Picture());
    }
  }
  ShowOver();
  if (Told->Background)
    fTools->ShowBackground(fScene.ClearColor());
  if (!Told->InkOnly) // up to once a frame a device: the board's own strokes are not looked for
    UpdateButtons();
}

void TClientWindow::ShowOver() {
  if (!fMirror.Showing())
    return;
  fMirror.ShowOver(fInFlight.Shown(), fDrawingPen);
  fSurface->update();
}

// Also while the connection is lost: the board stays shown until the desktop tells it again.
bool TClientWindow::ShownInFlight() const { return fMirror.Showing() || fLink.FollowsBoard(); }

void TClientWindow::LeaveBoard() {
  fInFlight.Clear();
  if (!fMirror.Showing())
    return;
  fMirror.Stop();
  // The pen of a stroke being drawn is last in this drawing too, as it is in the scene.
  if (fScene.ActionCount() > 0)
    fScene.RemoveKept(0, fScene.ActionCount());
  fScene.AddAction({TSceneActionType::saBackColor, fOwn.ClearColor(), {}, 0});
  for (const auto &Action : fOwn.Actions())
    fScene.AddAction(Action);
  fTools->ShowBackground(fScene.ClearColor());
  fSurface->update();
  UpdateButtons();
}

// With the board shown, Undo follows this client's strokes on it and in flight; else its
// own drawing's.
bool TClientWindow::CanUndo() const {
  if (!fMirror.Showing())
    return !fStrokes.empty();
  return fMirror.HasOwnStroke() || !fInFlight.Empty();
}

void TClientWindow::SendUnsent() {
  while (!fUnsent.empty() && fLink.Connected()) {
    const std::size_t UndoCount = fUnsent.front().UndoCount;
    const TSendResult Result = UndoCount > 0 ? fLink.SendUndoStroke() : fLink.Send(fUnsent.front().Action);
    if (Result.Outcome != TSendOutcome::soAnswered) {
      // Kept, with its number, until a reconnect tells whether the desktop handled it.
      fUnsent.front().Sequence = Result.Sequence;
      ShowStatus(fLink.Connected() ? tr("The desktop did not answer — reconnect") : tr("Connection lost — reconnect"));
      return;
    }
    if (const std::uint64_t Stroke = fUnsent.front().Stroke; Stroke != 0)
      fInFlight.Answered(Stroke, Result.Applied());
    fUnsent.pop_front();
    if (UndoCount > 0 && Result.Status == TResourceStatus::rsUnknownHint) {
      // A desktop without the request: as many bare undos (right while nobody else draws).
      for (std::size_t Index = 0; Index < UndoCount; ++Index)
        fUnsent.push_front({TSceneAction{TSceneActionType::saUndo, 0, {}, 0}});
      continue;
    }
    if (UndoCount > 0 && Result.Status == TResourceStatus::rsNotAllowed)
      continue; // the desktop had none of ours left (another device cleared it)
    if (!Result.Applied())
      ShowStatus(tr("The desktop refused a change: %1").arg(QString::fromStdString(TDesktopLink::Explain(Result))));
  }
  ShowOver(); // what was answered is on the board, or refused
}

// The name the desktop announces may arrive while the connect still runs: then it stays.
void TClientWindow::ShowConnected() {
  if (!fNameAnnounced)
    ShowStatus(tr("Connected to %1").arg(QString::fromStdString(fLastDesktop->Label())));
}

void TClientWindow::Reconnect() {
  if (!fLastDesktop)
    return;
  const QScopedValueRollback Busy(fConnecting, true);
  StopLearning();
  ShowStatus(tr("Reconnecting to %1…").arg(QString::fromStdString(fLastDesktop->Label())));
  fNameAnnounced = false;
  fToldSinceConnect = fSendWhenTold = false;
  bool Same = false;
  switch (const auto Result = AskForCode(fLink.Reconnect(*fLastDesktop, Same), *fLastDesktop)) {
  case TConnectResult::crConnected:
    fLastDesktop = fLink.Current();
    ShowConnected();
    SurfaceReceived();
    if (!fLink.FollowsBoard())
      LeaveBoard();
    if (!Same) {
      SendScene(); // a restarted desktop has nothing of ours
    } else {
      const std::uint32_t Handled = fLink.LastHandled();
      // Those it handled are in the board it tells again; the rest go again, shown meanwhile.
      std::erase_if(fUnsent, [&](const TUnsent &Item) {
        const bool Done = Item.Sequence != 0 && Item.Sequence <= Handled;
        if (Done && Item.Stroke != 0)
          fInFlight.Answered(Item.Stroke, true);
        return Done;
      });
      ShowOver();
      SendUnsent();
    }
    break;
  case TConnectResult::crRefused:
    ShowStatus(tr("%1 refused the connection").arg(QString::fromStdString(fLastDesktop->Label())));
    break;
  case TConnectResult::crNoProfile:
    ShowStatus(tr("%1 refused the drawing").arg(QString::fromStdString(fLastDesktop->Label())));
    break;
  default:
    NotAdmitted(*fLastDesktop, Result);
    break;
  }
  UpdateButtons();
}

void TClientWindow::Disconnect() {
  if (!fLink.Connected())
    return;
  fLink.Unpair();
  fLastDesktop.reset();
  fUnsent.clear();
  LeaveBoard();
  ShowStatus(tr("Disconnected"));
  UpdateButtons();
}

// A desktop visited only to hear its name does not shape the canvas; the one drawn on does,
// also when its surface arrived while the connection was being made.
void TClientWindow::SurfaceReceived() {
  const auto &Surface = fLink.Surface();
  if (!IsConnected() || !Surface)
    return;
  fLetterbox->SetAspect(Surface->Aspect());
}

// The pen goes before every stroke: another client, a clear or an undo on the desktop may
// have changed its pen since this client's last stroke, and the client cannot see that.
void TClientWindow::StrokeBegins() {
  fDrawingPen = {{TSceneActionType::saStrokeColor, fTools->PenColor(), {}, 0},
                 {TSceneActionType::saPenWidth, static_cast<std::uint64_t>(fTools->PenWidthValue()), {}, 0}};
  for (const TSceneAction &Action : fDrawingPen) { // the stroke is drawn in it, over the board too
    fScene.AddAction(Action);
    fOwn.AddAction(Action);
  }
  fProgress.Begin(fTools->PenColor(), static_cast<std::uint32_t>(fTools->PenWidthValue()), screen()->refreshRate());
}

void TClientWindow::StrokeEnded() {
  fProgress.End();
  const auto Kept = fScene.Actions();
  if (Kept.size() < 3)
    return;
  std::vector<TSceneAction> Group(Kept.end() - 3, Kept.end());
  fDrawingPen.clear();
  fOwn.AddAction(Group.back());
  fStrokes.push_back(Group);
  SendStroke(Group);
  fUndone.clear();
  UpdateButtons();
}

// The desktop takes this client's last stroke on the board, also one drawn before a restart,
// and tells what went; this client's own drawing loses its last, which Redo brings back.
void TClientWindow::Undo() {
  if (!CanUndo() || fSurface->Drawing())
    return;
  std::vector<TSceneAction> Group;
  if (!fStrokes.empty()) {
    Group = std::move(fStrokes.back());
    fStrokes.pop_back();
    for (std::size_t Index = 0; Index < Group.size(); ++Index)
      Draw({TSceneActionType::saUndo, 0, {}, 0}); // the group is the end of the list
  }
  if (fLastDesktop) {
    fUnsent.push_back({TSceneAction{}, 0, Group.empty() ? 3 : Group.size()});
    SendUnsent();
  }
  if (!Group.empty())
    fUndone.push_back(std::move(Group));
  fSurface->update();
  UpdateButtons();
}

void TClientWindow::Redo() {
  if (fUndone.empty() || fSurface->Drawing())
    return;
  std::vector<TSceneAction> Group = std::move(fUndone.back());
  fUndone.pop_back();
  for (const auto &Action : Group)
    Draw(Action);
  fStrokes.push_back(Group);
  SendStroke(Group);
  fSurface->update();
  UpdateButtons();
}

void TClientWindow::ClearBoard() {
  if (QMessageBox::question(this, tr("Clear the drawing"), tr("Clear the whole drawing, here and on the desktop?"),
                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  const TSceneAction Clear{TSceneActionType::saClear, 0, {}, 0};
  Draw(Clear);
  SendAction(Clear);
  fStrokes.clear();
  fUndone.clear();
  fTools->ShowBackground(fOwn.ClearColor());
  fSurface->update();
  UpdateButtons();
}

void TClientWindow::SetBackground(TAlphaColor Color) {
  const TSceneAction Back{TSceneActionType::saBackColor, Color, {}, 0};
  Draw(Back);
  SendAction(Back);
  fTools->ShowBackground(Color);
  fSurface->update();
}

std::optional<QString> TClientWindow::SaveTo(const QString &Path) {
  // Over the desktop's board, the drawing is the board and this client's strokes on their
  // way to it: the others' strokes in progress, and one half drawn here, are not yet.
  TScene Drawing;
  const TScene *Saved = &fScene;
  if (const auto &Board = fMirror.Picture()) {
    Drawing.AddAction({TSceneActionType::saBackColor, Board->Background, {}, 0});
    for (const TSceneAction &Action : Board->Actions)
      Drawing.AddAction(Action);
    for (const TSceneAction &Action : fInFlight.Shown())
      Drawing.AddAction(Action);
    Saved = &Drawing;
  }
  if (const auto &Surface = fLink.Surface())
    return SaveBoard(*Saved, QSize(Surface->Width, Surface->Height), Surface->DevicePixelRatio, Path);
  return SaveBoard(*Saved, fSurface->size(), fSurface->devicePixelRatioF(), Path);
}

void TClientWindow::SaveAs() {
  const auto Folder = PicturesFolder();
  if (!Folder) {
    ShowStatus(tr("Not saved: there is no Pictures folder to save into (HOME is not set)"));
    return;
  }
  const QString Path = QFileDialog::getSaveFileName(this, tr("Save the drawing"), *Folder + "/" + BoardFileName(),
                                                    tr("PNG pictures (*.png)"));
  if (Path.isEmpty())
    return;
  if (const auto Error = SaveTo(Path))
    ShowStatus(tr("Not saved: %1").arg(*Error));
  else
    ShowStatus(tr("Saved %1 and its recording").arg(Path));
}
