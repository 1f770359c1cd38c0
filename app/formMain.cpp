// The handlers of TfrmMain: scene lifetime, painting, entering and leaving full screen, and
// the tethering link that turns received resources into scene actions.
#include "formMain.h"

#include "rtl/Environment.h"
#include "scene/uScene.h"

TfrmMain *frmMain = nullptr;

namespace {

constexpr const char *cSceneUpdate = "SceneUpdate";
constexpr const char *cDesktopName = "DesktopName";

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
