#include "media/gst/uGstDecoderSetup.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstPictureSkipping.h"
#include "media/gst/uGstStreamRange.h"

#include <string_view>

namespace {

// Which elements a setting is for: those whose factory name starts with
// `Name`, or the one element playbin gives that name.
enum class TMatch { FactoryPrefix, ElementName };

// Which outputs a setting is for.
enum class TFor { Any, OutputWithoutPictureMemory };

struct TElementSetting {
  TMatch Match;
  std::string_view Name;
  const char *Property;
  const char *Value;
  TFor For;
};

// The libav decoders write into buffers of a pool by default (direct
// rendering), which libav still holds, mapped for writing, when a picture
// leaves the decoder: the base class then copies the picture, and GStreamer's
// own memory copies for real (a fresh allocation and memcpy per picture). The
// scaler's picture memory makes that copy a view of the same bytes
// (uGstPictureMemory.h). An output without it (Xv) gets pictures copied out
// of libav's own frames instead, into buffers that are recycled.
//
// playsink's queue in front of the video output ("vqueue") holds three
// decoded pictures by default (9 MB at 1080p). The decoder's frame threads
// already keep pictures in flight, and the output takes each at its time:
// one waiting picture is enough to keep the two threads apart, and playback
// keeps every frame (bench P3 checks it).
constexpr TElementSetting ElementSettings[] = {
    {TMatch::FactoryPrefix, "avdec_", "direct-rendering", "false", TFor::OutputWithoutPictureMemory},
    {TMatch::ElementName, "vqueue", "max-size-buffers", "1", TFor::Any},
};

bool Matches(const TElementSetting &setting, GstElement *element) {
  if (setting.Match == TMatch::FactoryPrefix)
    return FactoryNameOf(element).starts_with(setting.Name);
  return setting.Name == GST_OBJECT_NAME(element); // read on the thread that set the element up
}

void OnElementSetup(GstElement *, GstElement *element, gpointer outputHasPictureMemory) {
  for (const TElementSetting &setting : ElementSettings)
    if ((setting.For == TFor::Any || !outputHasPictureMemory) && Matches(setting, element) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), setting.Property))
      gst_util_set_object_arg(G_OBJECT(element), setting.Property, setting.Value);
  TakeRangeFromStream(element);
  if (IsVideoDecoder(element))
    SkipUnseenPicturesOf(element);
}

} // namespace

void SetUpDecodersOf(GstElement *playbin, bool outputHasPictureMemory) {
  g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup),
                   outputHasPictureMemory ? GINT_TO_POINTER(1) : nullptr);
}
