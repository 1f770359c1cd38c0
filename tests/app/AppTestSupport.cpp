/*
 * Builds the registry once, on the first call, registering a loopback factory under
 * "TTetheringManager", and gives every caller that same object.
 */
#include "AppTestSupport.h"

#include "AppClasses.h"
#include "TetheringComponents.h"

const TComponentRegistry &LoopbackAppClasses() {
  static const TComponentRegistry cClasses = [] {
    TComponentRegistry Classes = AppClasses();
    Classes.Register("TTetheringManager",
                     [] { return std::make_unique<TTetheringManagerComponent>(TTetheringSettings::Loopback()); });
    return Classes;
  }();
  return cClasses;
}
