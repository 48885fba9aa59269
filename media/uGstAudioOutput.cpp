#include "media/uGstAudioOutput.h"
#include "media/uGstElements.h"

TGstElement MakeAudioOutput() {
  if (GstElement *made = gst_element_factory_make("autoaudiosink", nullptr)) {
    TGstElement automatic = SinkFloating(made);
    // autoaudiosink picks its device when it goes to READY; when none opens it
    // falls back to a fakesink of its own and warns on every render.
    if (ReachesReady(automatic.get()) && !HasChildFrom(automatic.get(), "fakesink"))
      return automatic;
    gst_element_set_state(automatic.get(), GST_STATE_NULL);
  }
  TGstElement silent = MakeElement("fakesink", "silent-audio");
  g_object_set(silent.get(), "sync", TRUE, nullptr);
  return silent;
}
