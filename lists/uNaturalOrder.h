#pragma once
// The order of file names within one folder scan, as Linux file managers show
// them: letter case ignored ("a9" before "B2"), runs of digits compared by
// their value ("ep2" before "ep10"), everything else byte by byte. Works on any
// bytes, whatever their encoding or the locale; only ASCII letters fold.

#include <string_view>

// Strict weak order; names equal under those rules ("ep02" and "ep2", "A" and
// "a") fall back to plain byte order, so distinct names never tie.
bool NaturalLess(std::string_view a, std::string_view b);
