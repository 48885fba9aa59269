#pragma once
// The media layer's error codes and their translation from GStreamer errors
// (uGstError.cpp holds the whole table in one place).

#include "media/uMediaError.h"

#include <glib.h>
#include <cstdint>

// Codes in the style of failure HRESULTs (top bit set).
namespace media_code {
inline constexpr uint32_t FileNotFound = 0x80070002;
inline constexpr uint32_t AccessDenied = 0x80070005;
inline constexpr uint32_t NotMediaFile = 0x80040265;
inline constexpr uint32_t DamagedStream = 0x8004022F;
inline constexpr uint32_t MissingPlugin = 0x80040218;
inline constexpr uint32_t Failure = 0x80004005;
inline constexpr uint32_t Timeout = 0x800705B4;
} // namespace media_code

// The code for a GStreamer error (GError domain and code); Failure when the pair
// is not in the table.
uint32_t MediaErrorCode(GQuark domain, int code);

// The exception for a GStreamer error: its own (translated) text and its code.
EDirectShowException MediaError(const GError &error);
