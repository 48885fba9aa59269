#pragma once
// Making and trying out GStreamer elements.

#include "media/gst/uGstHandles.h"

#include <string_view>

// playbin's GstPlayFlags (not in a public header).
namespace play_flag {
constexpr guint Video = 0x1;
constexpr guint Text = 0x4;
constexpr guint NativeVideo = 0x40;
constexpr guint SoftColorBalance = 0x400;
} // namespace play_flag

// A new element of the factory, owned; raises EDirectShowException with the
// missing plug-in code when the system has no such element.
TGstElement MakeElement(const char *factory, const char *name = nullptr);

// The name of the factory that made the element ("" when none did).
std::string_view FactoryNameOf(GstElement *element);

// Whether the element's factory calls it a video decoder.
bool IsVideoDecoder(GstElement *element);

// Whether the element can open its device: brings it to READY and leaves it
// there on success (so the device is not opened twice), back to NULL otherwise.
bool ReachesReady(GstElement *element);

// Whether one of the bin's children was made by `factory` (auto-plugging sinks
// put in a fakesink when no real device works).
bool HasChildFrom(GstElement *bin, const char *factory);
// The same at any depth: children, their children and so on (what playbin
// plugged for the file).
bool HasDescendantFrom(GstElement *bin, const char *factory);
