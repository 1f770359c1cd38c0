// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain: the program's one window, a drawing surface under a bar with a full-screen button.
#pragma once

#include "SurfaceLabels.h"
#include "TetheringComponents.h"
#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "board/Board.h"
#include "graphics/Canvas.h"
#include "web/WebTypes.h"

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QResizeEvent;
class QScreen;
class QToolButton;
class TPaintTrace;
class TBoardFeed;
class TBoardFiles;
class TLinkBar;
class TSurfaceAnnouncer;
class TPageLink;
class TPaintHold;
class TScreenMenu;
class TfrmConnect;
class TLiveInk;
class TViewport3D;
class TWebServer;
namespace Ui {
class frmMain;
}

/// Who may draw: by default only devices admitted with a code shown on the screen.
struct TBoardOptions {
  bool OpenBoard = false; ///< every client may draw without a code, for this run
  QString PairingCode;    ///< every code shown is this one (kiosks, tests); empty: fresh codes
  QString StorePath = TDeviceStore::DefaultPath(); ///< the admitted devices; empty: memory only
  QString JournalPath;  ///< where the board is journalled (TBoardJournal::DefaultPath()); empty: nowhere
  bool Restore = false; ///< brings back the last run's board at once, instead of offering it
};

/// The drawing page for phones. Off unless asked for: the program serves it on its
/// documented port, tests on a loopback test port.
struct TWebOptions {
  bool Enabled = false;
  TWebSettings Settings;
  QString Address; ///< the address the QR code's link names; empty: this host's LAN address

  /// Served on loopback only, on an ephemeral port, its link naming 127.0.0.1: for tests and
  /// benchmarks.
  static TWebOptions Loopback() {
    TWebOptions Web{true, {}, QStringLiteral("127.0.0.1")};
    Web.Settings.ListenAddress = QHostAddress::LocalHost;
    Web.Settings.Port = 0;
    return Web;
  }
};

/// Shows the scene it owns and switches between windowed and full-screen mode: the button
/// saves the window's bounds and goes full screen with the bar hidden, on the monitor the
/// presenter chose (or the window's own); Escape brings back the bar and the saved bounds.
/// Through its tethering components it announces the computer's name to each client that
/// connects, applies every "SceneUpdate" a client sends (telling the sender when it did
/// not), and clears the drawing when a client unpairs. The bar says where the desktop can be
/// reached and how many devices are connected. Only admitted devices may draw: a device seen
/// for the first time gets a code in a banner over the surface's top. Ctrl+S saves the board
/// as a picture with its recording; a recording given or dropped on the window is shown.
/// The board itself (TBoard) decides what is drawn; the window shows it, and asks before a
/// drawing that was never saved is closed. A board left by a run that ended any other way is
/// offered back in the bar.
class TfrmMain final : public QWidget {
  Q_OBJECT

public:
  /// LinkSettings says where the tethering manager listens: the documented defaults, or
  /// loopback test ports.
  explicit TfrmMain(TTetheringSettings LinkSettings = {}, TBoardOptions Board = {}, QWidget *Parent = nullptr,
                    TWebOptions Web = {});
  /// Raises FormDestroy first, so the link stops while the window is whole.
  ~TfrmMain() override;

  // The handlers, wired in the constructor.
  void btnFullScreenClick();
  void FormCreate();
  void FormDestroy();
  void FormKeyDown(QKeyEvent &Event);
  void TetheringAppProfileAfterConnectProfile(const TTetheringProfileInfo &AProfileInfo);
  void TetheringAppProfileResourceReceived(const TRemoteResource &AResource);
  void TetheringManagerUnPairManager(const TTetheringManagerInfo &AManagerInfo);
  void TetheringManagerAdmissionCode(const std::optional<TPendingCode> &ACode);
  /// The presenter dismissed a device's request in the banner.
  void lblAdmissionDismissed(const QByteArray &DeviceId);
  void btnConnectClick();
  /// Forget or Forget All in the "Connect…" panel: the devices' sessions end at once, LAN and
  /// page alike, with their strokes in progress.
  void frmConnectForgotten(const QList<QByteArray> &DeviceIds);
  void viewportPaint(TCanvas &Canvas, const TRectF &ARect);
  /// Hands a device's request to the board: every transport's actions, undos and leaves come
  /// here. A refusal with a reason is reported on standard error, under Where.
  TResourceStatus BoardRequest(const TBoardRequest &Request, std::string_view Where);
  /// A LAN client's name on the board: TBoard::LanDevice of the device it was admitted as,
  /// else of its manager.
  std::string LanDeviceOf(const std::string &ManagerIdentifier);
  /// The last run's board, offered in the bar: shown in place of the drawing, once a drawing
  /// never saved was asked about.
  void btnRestoreClick();

  // Read-only views of the controls and the state, for tests and tools.
  [[nodiscard]] TViewport3D &viewport() const;
  [[nodiscard]] QWidget &pnlControl() const;
  [[nodiscard]] QToolButton &btnFullScreen() const;
  [[nodiscard]] QLabel &lblWhere() const;
  [[nodiscard]] QToolButton &btnConnect() const;
  [[nodiscard]] QToolButton &btnRestore() const;
  /// The "Connect…" panel, once the button opened it.
  [[nodiscard]] TfrmConnect *ConnectPanel() const { return fConnectPanel; }
  [[nodiscard]] QLabel &lblEscHint() const { return *fEscHint; }
  [[nodiscard]] QLabel &lblAdmission() const { return *fAdmissionBanner; }
  [[nodiscard]] TAdmissionGate &Gate() const { return *fGate; }
  [[nodiscard]] TTetheringManagerComponent &TetheringManager() const { return *fTetheringManager; }
  [[nodiscard]] TTetheringAppProfileComponent &TetheringAppProfile() const { return *fTetheringAppProfile; }
  /// The drawing page's server, when it is on.
  [[nodiscard]] TWebServer *WebServer() const;
  [[nodiscard]] bool FullScreenMode() const { return fFullScreenMode; }
  [[nodiscard]] std::int32_t WindowWidth() const { return fWindowWidth; }
  [[nodiscard]] std::int32_t WindowHeight() const { return fWindowHeight; }
  [[nodiscard]] std::int32_t WindowTop() const { return fWindowTop; }
  [[nodiscard]] std::int32_t WindowLeft() const { return fWindowLeft; }
  [[nodiscard]] const TScene *Scene() const { return fBoard ? &fBoard->Scene() : nullptr; }
  [[nodiscard]] TBoard *Board() const { return fBoard.get(); }
  /// Each client's stroke in progress, over the surface.
  [[nodiscard]] TLiveInk &LiveInk() const { return *fLiveInk; }

  /// The monitor full screen goes to: the one chosen in the button's menu when it is still
  /// there, else the window's own.
  [[nodiscard]] QScreen *FullScreenTarget() const;

  /// The drawing surface's size in device-independent pixels, and its device pixel ratio:
  /// what clients need to draw in the surface's aspect.
  [[nodiscard]] QSize SurfaceSize() const;
  [[nodiscard]] qreal SurfacePixelRatio() const;

  /// Saves the board as a PNG at the surface's size in pixels, with its recording beside it
  /// (same name, ".rec"). An error in words, or nothing.
  std::optional<QString> SaveBoardTo(const QString &PngPath);
  /// Ctrl+S: saves into the user's Pictures folder and says so in the bar.
  void SaveBoardToPictures();
  /// Shows a saved board (its recording, or the PNG beside one), ready for more drawing. A
  /// file that cannot be read changes nothing: the error in words.
  std::optional<QString> OpenBoard(const QString &Path);
  /// OpenBoard for a file the user gave (dropped, or named when the program started), which
  /// also says in the bar what became of it.
  std::optional<QString> OpenBoardAndSay(const QString &Path);
  /// The bar's short message after a save or an open, until the link's state comes back.
  [[nodiscard]] QString BarText() const;

signals:
  /// The surface changed size (a resize, full screen, another monitor).
  void SurfaceChanged(QSize Size, qreal DevicePixelRatio);

protected:
  void keyPressEvent(QKeyEvent *Event) override;
  /// The presenter closes the window: a drawing never saved is asked about first, and the
  /// journal goes with the board.
  void closeEvent(QCloseEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void WireHandlers();
  /// Client asked to be told the board ("BoardFollow"): it follows it from now on.
  void FollowBoard(const TTetheringProfileInfo &Client);
  /// A LAN client's session ended, by Kind (rkLeave or rkUnpair).
  void LanDeviceLeft(const std::string &ManagerIdentifier, TRequestKind Kind, std::string_view Where);
  void UpdateLinkStatus();
  void StartWebServer(TWebOptions Web);
  void InvalidateSurface();
  /// Repaints only what the action just kept colours: at 4K a whole repaint copies and
  /// flushes 33 MB for every stroke.
  void InvalidateLastKept();
  void KeepFullScreenPicture();

  std::unique_ptr<Ui::frmMain> fUi;
  std::unique_ptr<TDeviceStore> fStore;
  std::shared_ptr<TAdmissionGate> fGate;
  std::unique_ptr<TTetheringManagerComponent> fTetheringManager;
  std::unique_ptr<TTetheringAppProfileComponent> fTetheringAppProfile; // after its manager: goes first
  TLinkBar *fBar = nullptr;          // owned by the window: the bar's label
  TScreenMenu *fScreenMenu = nullptr; // owned by the button
  TEscHint *fEscHint = nullptr;                 // owned by the window, over the drawing
  TAdmissionBanner *fAdmissionBanner = nullptr; // owned by the window: a strip over the surface's top
  TfrmConnect *fConnectPanel = nullptr; // owned by the window, made when first opened
  std::unique_ptr<TPageLink> fPage; // the drawing page's server; goes before the board
  std::unique_ptr<TLiveInk> fLiveInk;     // its overlay is a child of the surface
  QString fWebAddress;
  const bool fKeepSettings;  // QSettings are read and written; else they last for this run

  bool fFullScreenMode = false;
  std::int32_t fWindowWidth = 0; // bounds saved on entering full-screen mode
  std::int32_t fWindowHeight = 0;
  std::int32_t fWindowTop = 0;
  std::int32_t fWindowLeft = 0;
  std::uint64_t fLastButtonInput = 0;  // time of the latest input on the button or its menu
  std::uint64_t fFullScreenSince = 0;  // time of the input that entered full screen
  TPaintHold *fPaintHold = nullptr; // owned by the window: one paint at the size a toggle settles at
  std::unique_ptr<TBoard> fBoard;           // from FormCreate to FormDestroy
  std::unique_ptr<TBoardFiles> fFiles;      // the board on disk, from FormCreate to FormDestroy
  std::unique_ptr<TBoardFeed> fFeed;        // the board told to devices, from FormCreate to FormDestroy
  std::map<std::string, std::string> fLanDevices; // a LAN client's manager: its name on the board
  std::unique_ptr<TSurfaceAnnouncer> fSurfaceAnnouncer; // stopped in FormDestroy
  std::unique_ptr<TPaintTrace> fPaintTrace; // with TOLVANE_PAINT_TRACE, for the benchmark
};
