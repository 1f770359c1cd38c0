// The component classes the program's form definitions may name.
#pragma once

#include "ui/ComponentRegistry.h"

/// The UI layer's standard classes plus the program's own.
const TComponentRegistry &AppClasses();
