#pragma once
// The error of the settings store: a settings file that cannot be read,
// parsed or written, or a value element that does not hold a single text.

#include <stdexcept>

class ESettingsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
