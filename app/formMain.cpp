// The handlers of TfrmMain: scene lifetime, painting, and entering and leaving full screen.
#include "formMain.h"

#include "AppClasses.h"
#include "scene/uScene.h"

TfrmMain *frmMain = nullptr;

TfrmMain::TfrmMain() : TForm(cfrmMainDefinition, AppClasses()) {
  PublishComponent("viewport", fViewport);
  PublishComponent("pnlControl", fPnlControl);
  PublishComponent("btnFullScreen", fBtnFullScreen);
  PublishHandler("btnFullScreenClick", &TfrmMain::btnFullScreenClick);
  PublishHandler("FormCreate", &TfrmMain::FormCreate);
  PublishHandler("FormDestroy", &TfrmMain::FormDestroy);
  PublishHandler("FormKeyDown", &TfrmMain::FormKeyDown);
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
