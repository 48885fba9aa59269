/*
 * Sends key events through XTEST over its own X connection. Usable() must be true before a key is
 * sent, as the other methods use the connection unchecked. Tap turns keysyms into key codes and
 * goes through Press and Release, which flush each event at once; Type maps text onto Tap.
 */
#include "support/XKeyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string>
#include <vector>

TXKeyboard::TXKeyboard(const char *displayName) : FDisplay(OpenX11Display(displayName)) {
  int event = 0, error = 0, major = 0, minor = 0;
  FUsable = FDisplay && XTestQueryExtension(FDisplay.get(), &event, &error, &major, &minor);
}

unsigned TXKeyboard::Code(KeySym key) { return XKeysymToKeycode(FDisplay.get(), key); }

void TXKeyboard::Press(unsigned keycode) {
  XTestFakeKeyEvent(FDisplay.get(), keycode, True, CurrentTime);
  XFlush(FDisplay.get());
}

void TXKeyboard::Release(unsigned keycode) {
  XTestFakeKeyEvent(FDisplay.get(), keycode, False, CurrentTime);
  XFlush(FDisplay.get());
}

void TXKeyboard::TapCode(unsigned keycode) {
  Press(keycode);
  Release(keycode);
}

void TXKeyboard::Tap(KeySym key, const std::vector<KeySym> &modifiers) {
  std::vector<unsigned> held;
  for (const KeySym modifier : modifiers) {
    held.push_back(Code(modifier));
    Press(held.back());
  }
  TapCode(Code(key));
  for (auto code = held.rbegin(); code != held.rend(); ++code)
    Release(*code);
}

void TXKeyboard::Type(const std::string &text) {
  const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
  for (const char c : text) {
    const bool upper = c >= 'A' && c <= 'Z';
    // Keysyms of ASCII characters equal their codes: 'A' becomes 'a' (97) with Shift held, while
    // '!' keeps its own keysym, which leads to the key it shares with '1'.
    const KeySym key = upper ? static_cast<KeySym>(c - 'A' + 'a') : static_cast<KeySym>(static_cast<unsigned char>(c));
    if (upper || shifted.find(c) != std::string::npos)
      Tap(key, {XK_Shift_L});
    else
      Tap(key);
  }
}
