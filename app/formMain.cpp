// The handlers of TfrmMain: scene lifetime, painting, entering and leaving full screen, and
// the tethering link that turns received resources into scene actions.
#include "formMain.h"

#include "rtl/Environment.h"
#include "scene/uScene.h"

#include <stdexcept>
#include <string>

TfrmMain *frmMain = nullptr;

namespace {

constexpr const char *cSceneUpdate = "SceneUpdate";
constexpr const char *cDesktopName = "DesktopName";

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

} // namespace

TfrmMain::TfrmMain(const TComponentRegistry &Classes) : TForm(cfrmMainDefinition, Classes) {
  PublishComponent("viewport", fViewport);
  PublishComponent("pnlControl", fPnlControl);
  PublishComponent("btnFullScreen", fBtnFullScreen);
  PublishComponent("TetheringManager", fTetheringManager);
  PublishComponent("TetheringAppProfile", fTetheringAppProfile);
  PublishHandler("btnFullScreenClick", &TfrmMain::btnFullScreenClick);
  PublishHandler("FormCreate", &TfrmMain::FormCreate);
  PublishHandler("FormDestroy", &TfrmMain::FormDestroy);
  PublishHandler("FormKeyDown", &TfrmMain::FormKeyDown);
  PublishHandler("TetheringAppProfileAfterConnectProfile", &TfrmMain::TetheringAppProfileAfterConnectProfile);
  PublishHandler("TetheringAppProfileResourceReceived", &TfrmMain::TetheringAppProfileResourceReceived);
  PublishHandler("TetheringManagerUnPairManager", &TfrmMain::TetheringManagerUnPairManager);
  PublishHandler("viewportPaint", &TfrmMain::viewportPaint);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(TObject &) {
  fFullScreenMode = false;
  fScene = std::make_unique<TScene>();
}

void TfrmMain::FormDestroy(TObject &) {
  if (fScene)
    fScene.reset();
}

void TfrmMain::viewportPaint(TObject &, TCanvas &Canvas, const TRectF &ARect) {
  if (fScene)
    fScene->Render(Canvas, ARect);
}

void TfrmMain::btnFullScreenClick(TObject &) {
  if (fFullScreenMode)
    return;
  fWindowWidth = Width();
  fWindowHeight = Height();
  fWindowLeft = Left();
  fWindowTop = Top();
  fPnlControl->SetVisible(false);
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetWindowState(TWindowState::wsMaximized);
  fFullScreenMode = true;
}

void TfrmMain::FormKeyDown(TObject &, TVirtualKey &Key, char16_t &, TShiftState) {
  if (Key != cvkEscape || !fFullScreenMode)
    return;
  fPnlControl->SetVisible(true);
  SetBorderStyle(TFormBorderStyle::bsSizeable);
  SetWindowState(TWindowState::wsNormal);
  SetWidth(fWindowWidth);
  SetHeight(fWindowHeight);
  SetTop(fWindowTop);
  SetLeft(fWindowLeft);
  fFullScreenMode = false;
}

// Runs on the communication thread: reads only the connecting profile and the environment,
// and never touches the scene or the window. The name goes to the profile that connected,
// so with several clients each hears it once.
void TfrmMain::TetheringAppProfileAfterConnectProfile(TObject &, const TTetheringProfileInfo &AProfileInfo) {
  const TTetheringProfileInfo Profile = AProfileInfo;
  const std::string Name = ComputerName();
  (void)fTetheringAppProfile->Profile().SendString(Profile, cDesktopName, Name);
}

void TfrmMain::TetheringAppProfileResourceReceived(TObject &, const TRemoteResource &AResource) {
  if (AResource.Hint != cSceneUpdate)
    return;
  // A string under this hint has no stream to read.
  if (AResource.Value.DataType != TResourceType::rtStream || !fScene)
    return;
  TStream &Stream = AResource.Value.AsStream();
  Stream.SetPosition(0);
  if (Stream.Size() <= 0)
    return;
  TSceneAction NewAction;
  TScene::ActionFromStream(NewAction, Stream);
  CheckRoom(*fScene, NewAction);
  fScene->AddAction(NewAction);
  fViewport->InvalidateRect(fViewport->ClipRect());
}

// Only an explicit unpair from a client lands here; a lost connection keeps the drawing.
void TfrmMain::TetheringManagerUnPairManager(TObject &, const TTetheringManagerInfo &) {
  if (!fScene)
    return;
  fScene->Clear();
  fViewport->InvalidateRect(fViewport->ClipRect());
}
