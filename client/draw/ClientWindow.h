// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's main window: the desktops found, a field for an address, the tools,
// the drawing surface and a status line.
#pragma once

#include "BoardMirror.h"
#include "MissingStrokes.h"
#include "ProgressSender.h"
#include "StrokesInFlight.h"
#include "link/DesktopLink.h"
#include "scene/uScene.h"

#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDrawingSurface;
class TLetterbox;
class TToolPanel;

class TClientWindow final : public QMainWindow {
public:
  /// Discovery says where to look for desktops; its targets come before typed addresses.
  explicit TClientWindow(TDiscoveryOptions Discovery, QWidget *Parent = nullptr);
  ~TClientWindow() override;

  /// Looks for desktops again and lists them by the names they announce.
  void Refresh();
  /// How often the list is looked for again by itself while not drawing on a desktop.
  void SetRefreshInterval(std::chrono::milliseconds Interval) { fRefreshTimer.setInterval(Interval); }
  /// Connects to the desktop listed at Index and sends it the drawing so far.
  void ConnectToListed(int Index);
  /// The TCP port an address is tried at when its discovery gives no reply (default 47801).
  void SetTcpPort(std::uint16_t Port) { fTcpPort = Port; }
  /// Looks for a desktop at "host" or "host:port" (the discovery port) and connects to it;
  /// when no reply comes, over TCP at the host and the TCP port.
  void ConnectToAddress(const QString &Address);
  /// Unpairs: the desktop clears its drawing.
  void Disconnect();
  /// Comes back to the desktop of a lost connection and sends it only what it did not take;
  /// a desktop that restarted meanwhile gets the whole drawing.
  void Reconnect();

  /// Removes this client's last stroke, here and on the desktop, with the colour and width
  /// sent for it; nothing when there is none.
  void Undo();
  /// Draws the last undone stroke again, and sends it.
  void Redo();
  /// Asks, then clears the drawing here and on the desktop.
  void ClearBoard();
  void SetBackground(TAlphaColor Color);
  /// Writes what the surface shows as a PNG at Path and its recording beside it (same name, ".rec");
  /// at the desktop's surface size in pixels when it told it, else this drawing area's.
  /// An error in words, or nothing.
  std::optional<QString> SaveTo(const QString &Path);
  void SaveAs();

  // The parts, for tests.
  /// What the surface shows: the desktop's board while it tells it, else this drawing.
  [[nodiscard]] TScene &Scene() { return fScene; }
  /// This client's own drawing, what a desktop that restarted is sent again.
  [[nodiscard]] const TScene &OwnDrawing() const { return fOwn; }
  /// Whether the surface shows the board as the desktop told it.
  [[nodiscard]] bool ShowsBoard() const { return fMirror.Showing(); }
  [[nodiscard]] TDrawingSurface *Surface() const { return fSurface; }
  [[nodiscard]] TLetterbox *Letterbox() const { return fLetterbox; }
  [[nodiscard]] TToolPanel *Tools() const { return fTools; }
  [[nodiscard]] QComboBox *DesktopList() const { return fDesktopList; }
  [[nodiscard]] QString StatusText() const;
  [[nodiscard]] bool IsConnected() const { return fLink.Connected() && !fLearningNames; }
  [[nodiscard]] bool LearningNames() const { return fLearningNames; }

protected:
  void closeEvent(QCloseEvent *Event) override;
  /// Keeps Ctrl+Z and Ctrl+Shift+Z for the drawing when focus is in the address or width
  /// box, which would take them for their own text.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void DesktopsFound(const std::vector<TDesktop> &Desktops);
  /// The refresh timer's tick: looks again unless the user is busy with the window or a
  /// desktop (connecting, asked a question, the list open) or it is still looking.
  void RefreshQuietly();
  /// Lists fDesktops, keeping the desktop chosen before chosen.
  void ListDesktops();
  /// Connects briefly to the next desktop whose name is not known yet; the name arrives as
  /// an event, or the name timer ends the wait: no event loop runs inside another.
  void LearnNextName();
  void NameLearnt(const std::string &Name);
  void StopLearning();
  /// Asks the user for the desktop's code while Result says the desktop wants one.
  TConnectResult AskForCode(TConnectResult Result, const TDesktop &Desktop);
  void NotAdmitted(const TDesktop &Desktop, TConnectResult Result);
  void ConnectTo(const TDesktop &Desktop);
  void ShowConnected();
  void SendScene();
  void SendMissing();
  void ForgetWhatTheBoardLost(const TBoardPicture &Board);
  void SendAction(const TSceneAction &Action);
  /// Sends a stroke with its pen: shown over the board until the desktop tells of it.
  void SendStroke(const std::vector<TSceneAction> &Group);
  /// A change of this client's own drawing; shown at once unless the desktop shows the board.
  void Draw(const TSceneAction &Action);
  void BoardViewed(std::span<const std::uint8_t> Message);
  /// Puts this client's strokes in flight and the pen being drawn with over the board.
  void ShowOver();
  /// The desktop tells the board no more: the surface shows this client's drawing again.
  void LeaveBoard();
  [[nodiscard]] bool CanUndo() const;
  /// Whether a stroke sent now is shown over the board until the desktop tells of it.
  [[nodiscard]] bool ShownInFlight() const;
  void StrokeBegins();
  void StrokeEnded();
  void SurfaceReceived();
  /// Sends what waits in fUnsent, in order, until one is not answered.
  void SendUnsent();
  void ShowStatus(const QString &Text);
  void UpdateButtons();

  TDiscoveryOptions fDiscovery;
  TScene fScene; // the surface's: the pen draws into it
  TScene fOwn;   // this client's drawing alone
  TBoardMirror fMirror{fScene};
  std::vector<TSceneAction> fDrawingPen; // the pen of the stroke being drawn
  TDesktopLink fLink;
  TProgressSender fProgress{fScene, fLink}; // the stroke in progress, shown live on the desktop
  std::vector<TDesktop> fDesktops;
  std::optional<TDesktop> fLastDesktop; // for reconnecting after a lost connection
  /// Actions the desktop has not answered for, in order, with the sequence each went under
  /// (0: never sent). After a reconnect those it handled meanwhile are dropped.
  /// An action, or (UndoCount > 0) the request to undo this client's last stroke, which an
  /// older desktop is sent as that many bare undos instead. A stroke's freehand names it
  /// in fInFlight.
  struct TUnsent {
    TSceneAction Action;
    std::uint32_t Sequence = 0;
    std::size_t UndoCount = 0;
    std::uint64_t Stroke = 0;
  };
  std::deque<TUnsent> fUnsent;
  TStrokesInFlight fInFlight; // shown over the board until the desktop's word on them
  /// This client's strokes, each with the pen actions that go before it, as kept in fOwn
  /// since the last clear; and those undone, for Redo.
  std::vector<std::vector<TSceneAction>> fStrokes;
  std::vector<std::vector<TSceneAction>> fUndone;
  std::size_t fLearning = 0;       ///< index into fDesktops of the name being learnt
  bool fLearningNames = false;
  bool fNameAnnounced = false; // the connected desktop's name came in this connection
  bool fToldSinceConnect = false; // the desktop told the whole board in this connection
  bool fSendWhenTold = false;     // fToResend goes once the board is told
  std::vector<TStrokeGroup> fToResend; // this client's strokes, for a desktop that lacks them
  TAlphaColor fResendBackground = TAlphaColors::Green;
  bool fLookingForAddress = false; ///< the running discovery is for a typed address
  bool fSearching = false;         ///< a discovery runs
  bool fQuietSearch = false;       ///< the running one is the timer's: it keeps the status line
  bool fConnecting = false;        ///< inside a connect, which runs the event loop
  QString fTypedAddress;
  std::string fTypedHost; ///< its IPv4 address, for the TCP path
  std::uint16_t fTcpPort = cDefaultTcpPort;
  QString fFoundText; ///< the status line's last word on what was found
  /// The names desktops announced, by their manager's identifier (fresh at each start);
  /// empty for one that said none. A desktop is visited for its name only once.
  std::map<std::string, std::string> fKnownNames;
  QTimer fNameTimer;
  QTimer fRefreshTimer;

  // Owned by the window through Qt's parent chain.
  QComboBox *fDesktopList = nullptr;
  QLineEdit *fAddress = nullptr;
  QPushButton *fRefresh = nullptr;
  QPushButton *fConnect = nullptr;
  QPushButton *fDisconnect = nullptr;
  QPushButton *fReconnect = nullptr;
  TToolPanel *fTools = nullptr;
  TDrawingSurface *fSurface = nullptr;
  TLetterbox *fLetterbox = nullptr;
  QLabel *fStatus = nullptr;
};
