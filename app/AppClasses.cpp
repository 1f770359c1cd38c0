// The registry behind the program's forms: the standard controls and the program's classes.
#include "AppClasses.h"

#include "TetheringComponents.h"

const TComponentRegistry &AppClasses() {
  static const TComponentRegistry cClasses = [] {
    TComponentRegistry Classes = TComponentRegistry::Standard();
    // Components from other layers, under the class names the form definitions use.
    Classes.Register<TTetheringManagerComponent>("TTetheringManager");
    Classes.Register<TTetheringAppProfileComponent>("TTetheringAppProfile");
    return Classes;
  }();
  return cClasses;
}
