#pragma once
// The media layer's error: the engine's own text followed by " ($XXXXXXXX).",
// the code in the style of a failure HRESULT (media/gst/uGstError.cpp has the
// table that gives GStreamer's errors their codes).

#include <cstdint>
#include <stdexcept>
#include <string>

class EDirectShowException : public std::runtime_error {
public:
  // text: the media framework's message (UTF-8); it is cut to 255 bytes.
  EDirectShowException(const std::string &text, uint32_t code);
  uint32_t Code() const { return FCode; }

private:
  uint32_t FCode;
};
