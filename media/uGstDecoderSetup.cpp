#include "media/uGstDecoderSetup.h"
#include "media/uGstElements.h"

#include <string_view>

namespace {

struct TDecoderSetting {
  std::string_view FactoryPrefix;
  const char *Property;
  const char *Value;
};

// The libav decoders write into buffers of their own pool by default, which
// libav still holds (mapped for writing) when a picture leaves the decoder:
// the base class then copies every picture into freshly allocated memory,
// page faults included. Without direct rendering libav decodes into its own
// recycled frames and each picture is copied once into a buffer of the
// output pool, which is recycled as well.
constexpr TDecoderSetting DecoderSettings[] = {
    {"avdec_", "direct-rendering", "false"},
};

void OnElementSetup(GstElement *, GstElement *element, gpointer) {
  const std::string_view name = FactoryNameOf(element);
  for (const TDecoderSetting &setting : DecoderSettings)
    if (name.starts_with(setting.FactoryPrefix) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), setting.Property))
      gst_util_set_object_arg(G_OBJECT(element), setting.Property, setting.Value);
}

} // namespace

void SetUpDecodersOf(GstElement *playbin) {
  g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), nullptr);
}
