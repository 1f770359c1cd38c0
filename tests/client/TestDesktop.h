// An in-process stand-in for the desktop on loopback: a manager and a "Tolvane" profile
// that announces a name and decodes every "SceneUpdate" it receives.
#pragma once

#include "EventWait.h"
#include "scene/uScene.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class TTestDesktop {
public:
  explicit TTestDesktop(std::string Name);

  [[nodiscard]] std::uint16_t DiscoveryPort() const { return fManager.DiscoveryPort(); }
  /// Discovery of this desktop alone: unicast to its loopback port, no broadcast.
  [[nodiscard]] TDiscoveryOptions Discovery() const;

  /// After-connect events so far; they are raised on the communication thread.
  [[nodiscard]] int ConnectCount() const { return fConnects.load(); }

  std::vector<TSceneAction> Received; ///< decoded "SceneUpdate" actions, in order
  int Unpairs = 0;

private:
  TTetheringManager fManager;
  TTetheringAppProfile fProfile;
  std::string fName;
  std::atomic<int> fConnects{0};
};
