#include "media/uGstDecoderSetup.h"
#include "media/uGstElements.h"

#include <string_view>

namespace {

// Which elements a setting is for: those whose factory name starts with
// `Name`, or the one element playbin gives that name.
enum class TMatch { FactoryPrefix, ElementName };

struct TElementSetting {
  TMatch Match;
  std::string_view Name;
  const char *Property;
  const char *Value;
};

// The libav decoders write into buffers of their own pool by default, which
// libav still holds (mapped for writing) when a picture leaves the decoder:
// the base class then copies every picture into freshly allocated memory,
// page faults included. Without direct rendering libav decodes into its own
// recycled frames and each picture is copied once into a buffer of the
// output pool, which is recycled as well.
//
// playsink's queue in front of the video output ("vqueue") holds three
// decoded pictures by default (9 MB at 1080p). The decoder's frame threads
// already keep pictures in flight, and the output takes each at its time:
// one waiting picture is enough to keep the two threads apart, and playback
// keeps every frame (bench P3 checks it).
constexpr TElementSetting ElementSettings[] = {
    {TMatch::FactoryPrefix, "avdec_", "direct-rendering", "false"},
    {TMatch::ElementName, "vqueue", "max-size-buffers", "1"},
};

bool Matches(const TElementSetting &setting, GstElement *element) {
  if (setting.Match == TMatch::FactoryPrefix)
    return FactoryNameOf(element).starts_with(setting.Name);
  return setting.Name == GST_OBJECT_NAME(element); // read on the thread that set the element up
}

void OnElementSetup(GstElement *, GstElement *element, gpointer) {
  for (const TElementSetting &setting : ElementSettings)
    if (Matches(setting, element) && g_object_class_find_property(G_OBJECT_GET_CLASS(element), setting.Property))
      gst_util_set_object_arg(G_OBJECT(element), setting.Property, setting.Value);
}

} // namespace

void SetUpDecodersOf(GstElement *playbin) {
  g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), nullptr);
}
