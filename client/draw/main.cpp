// tolvane-draw: a drawing client that finds Tolvane desktops on the LAN and draws on one.
#include "ClientWindow.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName("tolvane-draw");
  TDiscoveryOptions Discovery; // every interface's broadcast address, and this machine
  Discovery.Targets = {{"127.0.0.1", cDefaultDiscoveryPort}};
  TClientWindow Window(Discovery);
  Window.show();
  return QApplication::exec();
}
