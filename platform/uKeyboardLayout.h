#pragma once
// The US keyboard layout, compiled once by libxkbcommon from the system's
// keyboard data. Keys that do not type a letter A-Z are named by their place
// on that layout: under a Russian or Greek layout the key that types "а"
// still gives F, as the player's command table expects of the key in that
// place, and under a French one the key that types "&" gives 1.

#include <cstdint>

// The character that the X key code (evdev numbering, as X servers use)
// carries on the US layout without Shift, when it is printable ASCII; 0 for
// any other key, or when the layout cannot be compiled.
char UsLayoutCharacter(uint32_t keycode);
