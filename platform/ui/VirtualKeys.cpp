// Qt key codes to Windows-style virtual-key codes (US layout for the punctuation keys).
#include "VirtualKeys.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace {

using TKeyPair = std::pair<int, TVirtualKey>;

// Keys outside the contiguous ranges handled in code.
constexpr std::array cKeys = std::to_array<TKeyPair>({
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C}, {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, cvkEscape},
    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B}, {Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
    // Punctuation keys, unshifted and shifted, as on a US keyboard.
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB}, {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits keep their digit's key.
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
});

// The number pad's own keys, distinguished from the main block by the keypad modifier.
constexpr std::array cKeypadKeys = std::to_array<TKeyPair>({
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E}, {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
});

// Returns the code of the first pair with this Qt key. 0 can stand for "not found" because neither
// table maps a key to 0.
TVirtualKey Find(std::span<const TKeyPair> Keys, int QtKey) {
  const auto Found = std::find_if(Keys.begin(), Keys.end(),
                                  [QtKey](const TKeyPair &Pair) { return Pair.first == QtKey; });
  return Found == Keys.end() ? 0 : Found->second;
}

} // namespace

// Ranges are worked out by arithmetic first, then the tables are searched. The keypad modifier
// matters only for digits and for the keys in cKeypadKeys.
TVirtualKey VirtualKeyFromQt(int QtKey, Qt::KeyboardModifiers Modifiers) {
  const bool Keypad = Modifiers.testFlag(Qt::KeypadModifier);
  // Qt's digit codes are the ASCII ones, so 5 on the main block stays 0x35, while 5 on the number
  // pad becomes 0x60 + 5 = 0x65.
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
    return static_cast<TVirtualKey>(Keypad ? 0x60 + (QtKey - Qt::Key_0) : QtKey);
  // Qt reports the same code for a letter with or without Shift, so the case shows only in the
  // shift state.
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
    return static_cast<TVirtualKey>(QtKey); // Qt's letter codes are the upper-case ASCII ones
  // F1 to F24 are contiguous in both sets of codes: F5 gives 0x70 + 4 = 0x74.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
    return static_cast<TVirtualKey>(0x70 + (QtKey - Qt::Key_F1));
  // This must come before the general table, which also holds these keys: minus is 0x6D on the pad
  // but 0xBD on the main block. A pad key not listed here, such as Enter, falls through and gets
  // its general code, 0x0D.
  if (Keypad)
    if (const auto Key = Find(cKeypadKeys, QtKey))
      return Key;
  return Find(cKeys, QtKey);
}

// Each modifier is tested on its own, so combinations add up: Shift with Ctrl sets bits 1 and 4.
// Others, such as the keypad modifier, are left out, and no modifiers give an empty state.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers) {
  TShiftState Shift;
  if (Modifiers.testFlag(Qt::ShiftModifier))
    Shift.Include(TShiftStateItem::ssShift);
  if (Modifiers.testFlag(Qt::AltModifier))
    Shift.Include(TShiftStateItem::ssAlt);
  if (Modifiers.testFlag(Qt::ControlModifier))
    Shift.Include(TShiftStateItem::ssCtrl);
  if (Modifiers.testFlag(Qt::MetaModifier))
    Shift.Include(TShiftStateItem::ssCommand);
  return Shift;
}
