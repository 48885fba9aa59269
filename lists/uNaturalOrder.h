#pragma once
// The order of file names within one folder scan, as people number files:
// runs of digits compare by their value ("ep2" before "ep10"), everything else
// byte by byte. Works on any bytes, whatever their encoding or the locale.

#include <string_view>

// Strict weak order; names equal by value ("ep02", "ep2") fall back to byte
// order, so distinct names never tie.
bool NaturalLess(std::string_view a, std::string_view b);
