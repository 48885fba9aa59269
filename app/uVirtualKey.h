#pragma once
// The key byte of a key press: the Windows virtual-key code of the key, the
// code the key assignments and the command tables compare. Letters and
// main-keyboard digits equal their upper-case characters; F1, F2 and F3 are
// 112, 113 and 114. The code names the physical key of a US layout, not the
// character typed, so Shift+1 (Qt::Key_Exclam) gives '1'.

#include <Qt>
#include <cstdint>

// 0 for a key that has no code.
uint8_t VirtualKeyFromQt(int qtKey);
// As above; with Qt::KeypadModifier the keypad digits and operators give
// their own codes (VK_NUMPAD0..9, VK_MULTIPLY, VK_ADD, VK_SUBTRACT,
// VK_DECIMAL, VK_DIVIDE), the other keypad keys those of their main keys.
uint8_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods);

// The key byte of a press as the X server delivered it. A letter A-Z gives
// its own code on whichever key the layout puts it (Z under German is the key
// labelled Z). Every other key that types something (a digit, a punctuation
// mark, a dead accent, a letter outside A-Z such as Cyrillic, Greek or ä)
// gives the code of what the same physical key carries on the US layout,
// found from its X key code: the French key that types "&" and, with Shift,
// "1" gives '1', and a Russian layout keeps the commands on their US keys.
// Keypad keys keep their own codes.
uint8_t VirtualKeyOfPress(int qtKey, Qt::KeyboardModifiers mods, uint32_t nativeScanCode);

// The modifiers a command table looks at: Shift, Ctrl and Alt. Super, the
// AltGr level, Num Lock and the keypad flag are not part of it.
struct TShiftState {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;

  static TShiftState FromQt(Qt::KeyboardModifiers mods) {
    return {mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
            mods.testFlag(Qt::AltModifier)};
  }
  bool OnlyCtrl() const { return Ctrl && !Shift && !Alt; }
  bool OnlyShift() const { return Shift && !Ctrl && !Alt; }
  bool operator==(const TShiftState &) const = default;
};
