// TfrmMain: the program's one window, a drawing surface under a bar with a full-screen button.
#pragma once

#include "AppClasses.h"
#include "TetheringComponents.h"
#include "ui/Form.h"
#include "ui/Panel.h"
#include "ui/SpeedButton.h"
#include "ui/Viewport3D.h"

#include <cstdint>
#include <memory>

class TScene;

/// The form definition of TfrmMain (formMain.form.cpp).
extern const TFormDefinition cfrmMainDefinition;

/// Shows the scene it owns and switches between windowed and full-screen mode: the button
/// saves the window's bounds and goes borderless and maximized with the bar hidden; Escape
/// brings back the border, the bar and the saved bounds. Through its tethering components
/// it announces the computer's name to each client that connects, applies every
/// "SceneUpdate" a client sends, and clears the drawing when a client unpairs.
class TfrmMain final : public TForm {
public:
  /// Classes makes the definition's components; tests pass one whose tethering manager
  /// listens on loopback test ports.
  explicit TfrmMain(const TComponentRegistry &Classes = AppClasses());
  ~TfrmMain() override;

  // Published handlers, bound to the definition's events by name.
  void btnFullScreenClick(TObject &Sender);
  void FormCreate(TObject &Sender);
  void FormDestroy(TObject &Sender);
  void FormKeyDown(TObject &Sender, TVirtualKey &Key, char16_t &KeyChar, TShiftState Shift);
  void TetheringAppProfileAfterConnectProfile(TObject &Sender, const TTetheringProfileInfo &AProfileInfo);
  void TetheringAppProfileResourceReceived(TObject &Sender, const TRemoteResource &AResource);
  void TetheringManagerUnPairManager(TObject &Sender, const TTetheringManagerInfo &AManagerInfo);
  void viewportPaint(TObject &Sender, TCanvas &Canvas, const TRectF &ARect);

  // Read-only views of the components and the state, for tests and tools.
  [[nodiscard]] TViewport3D &viewport() const { return *fViewport; }
  [[nodiscard]] TPanel &pnlControl() const { return *fPnlControl; }
  [[nodiscard]] TSpeedButton &btnFullScreen() const { return *fBtnFullScreen; }
  [[nodiscard]] TTetheringManagerComponent &TetheringManager() const { return *fTetheringManager; }
  [[nodiscard]] TTetheringAppProfileComponent &TetheringAppProfile() const { return *fTetheringAppProfile; }
  [[nodiscard]] bool FullScreenMode() const { return fFullScreenMode; }
  [[nodiscard]] std::int32_t WindowWidth() const { return fWindowWidth; }
  [[nodiscard]] std::int32_t WindowHeight() const { return fWindowHeight; }
  [[nodiscard]] std::int32_t WindowTop() const { return fWindowTop; }
  [[nodiscard]] std::int32_t WindowLeft() const { return fWindowLeft; }
  [[nodiscard]] const TScene *Scene() const { return fScene.get(); }

private:
  // Components of the definition, filled in by name when the form loads; the form owns them.
  TViewport3D *fViewport = nullptr;
  TPanel *fPnlControl = nullptr;
  TSpeedButton *fBtnFullScreen = nullptr;
  TTetheringManagerComponent *fTetheringManager = nullptr;
  TTetheringAppProfileComponent *fTetheringAppProfile = nullptr;

  bool fFullScreenMode = false;
  std::int32_t fWindowWidth = 0;  // bounds saved on entering full-screen mode
  std::int32_t fWindowHeight = 0;
  std::int32_t fWindowTop = 0;
  std::int32_t fWindowLeft = 0;
  std::unique_ptr<TScene> fScene; // from FormCreate to FormDestroy
};

/// The program's main form, made and owned by the application object.
extern TfrmMain *frmMain;
