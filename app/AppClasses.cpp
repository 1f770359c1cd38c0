// The registry behind the program's forms: the standard controls and the program's classes.
#include "AppClasses.h"

const TComponentRegistry &AppClasses() {
  static const TComponentRegistry cClasses = [] {
    TComponentRegistry Classes = TComponentRegistry::Standard();
    // Components from other layers are registered here, under the class names the form
    // definitions use.
    return Classes;
  }();
  return cClasses;
}
