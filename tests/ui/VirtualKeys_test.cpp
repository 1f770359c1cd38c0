// Qt keys to Windows-style virtual keys, and modifiers to shift states.
#include "ui/VirtualKeys.h"

#include <gtest/gtest.h>

// Checks how Qt keys become virtual key codes, from a table of key, modifiers and expected code,
// and how Qt modifiers become a set of shift states. The modifiers belong to the key lookup too,
// because one Qt key can stand for different codes.
TEST(VirtualKeys, QtKeysMapToWindowsVirtualKeys) {
  const struct {
    int QtKey;
    // Settles the code where the key alone can't: Key_0 gives 0x30 plain but 0x60 with
    // KeypadModifier, and Key_Plus gives 0x6B on the keypad but 0xBB with Shift.
    Qt::KeyboardModifiers Modifiers;
    // 0 means no virtual key, as expected for Key_Eacute.
    TVirtualKey Key;
  } cCases[] = {
      {Qt::Key_Escape, Qt::NoModifier, 27},     {Qt::Key_Escape, Qt::ShiftModifier, 27},
      {Qt::Key_A, Qt::NoModifier, 0x41},        {Qt::Key_Z, Qt::NoModifier, 0x5A},
      {Qt::Key_0, Qt::NoModifier, 0x30},        {Qt::Key_9, Qt::NoModifier, 0x39},
      {Qt::Key_0, Qt::KeypadModifier, 0x60},    {Qt::Key_9, Qt::KeypadModifier, 0x69},
      {Qt::Key_Plus, Qt::KeypadModifier, 0x6B}, {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
      {Qt::Key_F1, Qt::NoModifier, 0x70},       {Qt::Key_F24, Qt::NoModifier, 0x87},
      {Qt::Key_Return, Qt::NoModifier, 0x0D},   {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
      {Qt::Key_Space, Qt::NoModifier, 0x20},    {Qt::Key_Left, Qt::NoModifier, 0x25},
      {Qt::Key_Down, Qt::NoModifier, 0x28},     {Qt::Key_Delete, Qt::NoModifier, 0x2E},
      {Qt::Key_Shift, Qt::ShiftModifier, 0x10}, {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_Colon, Qt::ShiftModifier, 0xBA}, {Qt::Key_Apostrophe, Qt::NoModifier, 0xDE},
      {Qt::Key_Eacute, Qt::NoModifier, 0},      {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const auto &Case : cCases)
    EXPECT_EQ(VirtualKeyFromQt(Case.QtKey, Case.Modifiers), Case.Key) << std::hex << Case.QtKey;
}

TEST(VirtualKeys, ModifiersMapToShiftStates) {
  // KeypadModifier is mixed in and must bring neither ssAlt nor ssCommand with it.
  const auto Shift = ShiftStateFromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_TRUE(Shift.Contains(TShiftStateItem::ssShift));
  EXPECT_TRUE(Shift.Contains(TShiftStateItem::ssCtrl));
  EXPECT_FALSE(Shift.Contains(TShiftStateItem::ssAlt));
  EXPECT_FALSE(Shift.Contains(TShiftStateItem::ssCommand));
  // Comparing whole sets also catches an extra state.
  EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier | Qt::MetaModifier),
            (TShiftState{TShiftStateItem::ssAlt, TShiftStateItem::ssCommand}));
  EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier), TShiftState{});
}
