// Translation of Qt key events into Windows-style virtual-key codes and shift states.
#pragma once

#include "UiTypes.h"

#include <Qt>

/// The virtual key of a Qt key (with the keypad modifier for the number pad), 0 for keys
/// that have none. Letters and digits are their upper-case ASCII codes.
TVirtualKey VirtualKeyFromQt(int QtKey, Qt::KeyboardModifiers Modifiers);

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers);
