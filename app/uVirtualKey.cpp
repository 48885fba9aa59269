#include "app/uVirtualKey.h"

#include "platform/uKeyboardLayout.h"

#include <QChar>

#include <array>
#include <utility>

namespace {

using TKeyCode = std::pair<int, uint8_t>;

// Keys that are not letters, main digits or function keys.
constexpr std::array OtherKeys{
    TKeyCode{Qt::Key_Backspace, 8},     TKeyCode{Qt::Key_Tab, 9},
    TKeyCode{Qt::Key_Backtab, 9},       TKeyCode{Qt::Key_Clear, 12},
    TKeyCode{Qt::Key_Return, 13},       TKeyCode{Qt::Key_Enter, 13},
    TKeyCode{Qt::Key_Shift, 16},        TKeyCode{Qt::Key_Control, 17},
    TKeyCode{Qt::Key_Alt, 18},          TKeyCode{Qt::Key_AltGr, 18},
    TKeyCode{Qt::Key_Pause, 19},        TKeyCode{Qt::Key_CapsLock, 20},
    TKeyCode{Qt::Key_Escape, 27},       TKeyCode{Qt::Key_Space, 32},
    TKeyCode{Qt::Key_PageUp, 33},       TKeyCode{Qt::Key_PageDown, 34},
    TKeyCode{Qt::Key_End, 35},          TKeyCode{Qt::Key_Home, 36},
    TKeyCode{Qt::Key_Left, 37},         TKeyCode{Qt::Key_Up, 38},
    TKeyCode{Qt::Key_Right, 39},        TKeyCode{Qt::Key_Down, 40},
    TKeyCode{Qt::Key_Select, 41},       TKeyCode{Qt::Key_Execute, 43},
    TKeyCode{Qt::Key_Print, 44},        TKeyCode{Qt::Key_SysReq, 44},
    TKeyCode{Qt::Key_Insert, 45},       TKeyCode{Qt::Key_Delete, 46},
    TKeyCode{Qt::Key_Help, 47},         TKeyCode{Qt::Key_Meta, 91},
    TKeyCode{Qt::Key_Super_L, 91},      TKeyCode{Qt::Key_Super_R, 92},
    TKeyCode{Qt::Key_Menu, 93},         TKeyCode{Qt::Key_Sleep, 95},
    TKeyCode{Qt::Key_NumLock, 144},     TKeyCode{Qt::Key_ScrollLock, 145},
    TKeyCode{Qt::Key_Back, 166},        TKeyCode{Qt::Key_Forward, 167},
    TKeyCode{Qt::Key_Refresh, 168},     TKeyCode{Qt::Key_Stop, 169},
    TKeyCode{Qt::Key_Search, 170},      TKeyCode{Qt::Key_Favorites, 171},
    TKeyCode{Qt::Key_HomePage, 172},    TKeyCode{Qt::Key_VolumeMute, 173},
    TKeyCode{Qt::Key_VolumeDown, 174},  TKeyCode{Qt::Key_VolumeUp, 175},
    TKeyCode{Qt::Key_MediaNext, 176},   TKeyCode{Qt::Key_MediaPrevious, 177},
    TKeyCode{Qt::Key_MediaStop, 178},   TKeyCode{Qt::Key_MediaPlay, 179},
    TKeyCode{Qt::Key_MediaTogglePlayPause, 179}, TKeyCode{Qt::Key_LaunchMail, 180},
    // Punctuation keys of a US layout, plain and shifted (OEM codes).
    TKeyCode{Qt::Key_Semicolon, 186},   TKeyCode{Qt::Key_Colon, 186},
    TKeyCode{Qt::Key_Equal, 187},       TKeyCode{Qt::Key_Plus, 187},
    TKeyCode{Qt::Key_Comma, 188},       TKeyCode{Qt::Key_Less, 188},
    TKeyCode{Qt::Key_Minus, 189},       TKeyCode{Qt::Key_Underscore, 189},
    TKeyCode{Qt::Key_Period, 190},      TKeyCode{Qt::Key_Greater, 190},
    TKeyCode{Qt::Key_Slash, 191},       TKeyCode{Qt::Key_Question, 191},
    TKeyCode{Qt::Key_QuoteLeft, 192},   TKeyCode{Qt::Key_AsciiTilde, 192},
    TKeyCode{Qt::Key_BracketLeft, 219}, TKeyCode{Qt::Key_BraceLeft, 219},
    TKeyCode{Qt::Key_Backslash, 220},   TKeyCode{Qt::Key_Bar, 220},
    TKeyCode{Qt::Key_BracketRight, 221}, TKeyCode{Qt::Key_BraceRight, 221},
    TKeyCode{Qt::Key_Apostrophe, 222},  TKeyCode{Qt::Key_QuoteDbl, 222},
    // Shifted digits of a US layout name their digit key.
    TKeyCode{Qt::Key_Exclam, '1'},      TKeyCode{Qt::Key_At, '2'},
    TKeyCode{Qt::Key_NumberSign, '3'},  TKeyCode{Qt::Key_Dollar, '4'},
    TKeyCode{Qt::Key_Percent, '5'},     TKeyCode{Qt::Key_AsciiCircum, '6'},
    TKeyCode{Qt::Key_Ampersand, '7'},   TKeyCode{Qt::Key_Asterisk, '8'},
    TKeyCode{Qt::Key_ParenLeft, '9'},   TKeyCode{Qt::Key_ParenRight, '0'},
};

// Keypad keys that have codes of their own. Qt reports the keypad decimal
// key as a comma on layouts whose decimal sign is one.
constexpr std::array KeypadKeys{
    TKeyCode{Qt::Key_Asterisk, 106}, TKeyCode{Qt::Key_Plus, 107},
    TKeyCode{Qt::Key_Minus, 109},    TKeyCode{Qt::Key_Period, 110},
    TKeyCode{Qt::Key_Comma, 110},    TKeyCode{Qt::Key_Slash, 111},
};

template <size_t N> uint8_t Lookup(const std::array<TKeyCode, N> &table, int qtKey) {
  for (const TKeyCode &entry : table)
    if (entry.first == qtKey)
      return entry.second;
  return 0;
}

constexpr uint8_t VK_F1 = 112;
constexpr uint8_t VK_NUMPAD0 = 96;

// Whether a key is known by its place rather than by what it types: every
// key that types something other than a letter A-Z (a digit, a punctuation
// mark, a dead accent, a letter of another script). Layouts move these
// symbols between keys (the French layout types "&" on the key of 1, the
// German one "+" on the key of ]), so the code is that of the same key on
// the US layout. Qt names a character key by its upper-case character,
// Unicode below 2^24; the dead accents have a block of their own.
bool NamedByUsPlace(int qtKey) {
  const bool character = qtKey > Qt::Key_Space && qtKey < 0x01000000;
  const bool latinLetter = qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z;
  const bool deadKey = qtKey >= Qt::Key_Dead_Grave && qtKey <= Qt::Key_Dead_Longsolidusoverlay;
  return (character && !latinLetter) || deadKey;
}

} // namespace

uint8_t VirtualKeyFromQt(int qtKey) {
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return static_cast<uint8_t>(qtKey);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return static_cast<uint8_t>(VK_F1 + (qtKey - Qt::Key_F1));
  return Lookup(OtherKeys, qtKey);
}

uint8_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods) {
  if (mods.testFlag(Qt::KeypadModifier)) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
      return static_cast<uint8_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
    if (const uint8_t code = Lookup(KeypadKeys, qtKey))
      return code;
  }
  return VirtualKeyFromQt(qtKey);
}

uint8_t VirtualKeyOfPress(int qtKey, Qt::KeyboardModifiers mods, uint32_t nativeScanCode) {
  if (!mods.testFlag(Qt::KeypadModifier) && NamedByUsPlace(qtKey)) {
    if (const char us = UsLayoutCharacter(nativeScanCode))
      return VirtualKeyFromQt(QChar::toUpper(static_cast<char32_t>(static_cast<unsigned char>(us))));
  }
  return VirtualKeyFromQt(qtKey, mods);
}
