#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstElements.h"

namespace {
// The sinks tried, in order: the desktop's sound server (PulseAudio, or
// PipeWire through its PulseAudio interface), then the bare sound card, then
// JACK. autoaudiosink would load every audio sink plug-in of the system
// (OpenAL, OSS and the rest) before giving up; a short list loads only the
// ones tried until one opens.
constexpr const char *AudioSinks[] = {"pulsesink", "alsasink", "jackaudiosink"};
} // namespace

TGstElement MakeAudioOutput() {
  for (const char *factory : AudioSinks) {
    GstElement *made = gst_element_factory_make(factory, nullptr);
    if (!made)
      continue; // plug-in not installed
    TGstElement sink = SinkFloating(made);
    // An audio sink opens its device on the way to READY.
    if (ReachesReady(sink.get()))
      return sink;
  }
  TGstElement silent = MakeElement("fakesink", "silent-audio");
  g_object_set(silent.get(), "sync", TRUE, nullptr);
  return silent;
}
