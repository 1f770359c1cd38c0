// The program's classes with the tethering manager on loopback test ports, so a test's
// window never listens on the network or on the program's own ports.
#pragma once

#include "ui/ComponentRegistry.h"

const TComponentRegistry &LoopbackAppClasses();
