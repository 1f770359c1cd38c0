// The drawing client's main window: the desktops found, a field for an address, the tools,
// the drawing surface and a status line.
#pragma once

#include "link/DesktopLink.h"
#include "scene/uScene.h"

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDrawingSurface;
class TToolPanel;

class TClientWindow final : public QMainWindow {
public:
  /// Discovery says where to look for desktops; its targets come before typed addresses.
  explicit TClientWindow(TDiscoveryOptions Discovery, QWidget *Parent = nullptr);
  ~TClientWindow() override;

  /// Looks for desktops again and lists them by the names they announce.
  void Refresh();
  /// Connects to the desktop listed at Index and sends it the drawing so far.
  void ConnectToListed(int Index);
  /// Looks for a desktop at "host" or "host:port" (the discovery port) and connects to it.
  void ConnectToAddress(const QString &Address);
  /// Unpairs: the desktop clears its drawing.
  void Disconnect();

  // The parts, for tests.
  [[nodiscard]] TScene &Scene() { return fScene; }
  [[nodiscard]] TDrawingSurface *Surface() const { return fSurface; }
  [[nodiscard]] TToolPanel *Tools() const { return fTools; }
  [[nodiscard]] QComboBox *DesktopList() const { return fDesktopList; }
  [[nodiscard]] QString StatusText() const;
  [[nodiscard]] bool IsConnected() const { return fLink.Connected(); }

protected:
  void closeEvent(QCloseEvent *Event) override;

private:
  void DesktopsFound(const std::vector<TDesktop> &Desktops);
  void ConnectTo(const TDesktop &Desktop);
  void SendScene();
  void SendAction(const TSceneAction &Action);
  void ShowStatus(const QString &Text);
  void UpdateButtons();

  TDiscoveryOptions fDiscovery;
  TScene fScene;
  TDesktopLink fLink;
  std::vector<TDesktop> fDesktops;
  std::optional<TDesktop> fLastDesktop; // for reconnecting after a lost connection
  bool fSyncing = false;

  // Owned by the window through Qt's parent chain.
  QComboBox *fDesktopList = nullptr;
  QLineEdit *fAddress = nullptr;
  QPushButton *fRefresh = nullptr;
  QPushButton *fConnect = nullptr;
  QPushButton *fDisconnect = nullptr;
  QPushButton *fReconnect = nullptr;
  TToolPanel *fTools = nullptr;
  TDrawingSurface *fSurface = nullptr;
  QLabel *fStatus = nullptr;
};
