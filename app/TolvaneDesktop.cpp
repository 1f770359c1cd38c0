// TolvaneDesktop: starts the UI framework with the main window and runs it until it closes.
#include "formMain.h"
#include "ui/Application.h"

int main(int argc, char **argv) {
  TApplication Application(argc, argv);
  Application.Initialize();
  Application.CreateForm(frmMain);
  return Application.Run();
}
