#include "media/gst/uGstStreamRange.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstHandles.h"

#include <gst/video/video.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 2> RangeReadingParsers{"h264parse", "h265parse"};

// The container's colours, held back between the parser's two pads (both
// probes run on the parser's streaming thread, one after the other).
struct TContainerColours {
  std::string colorimetry; // empty: the container stated none
};
using TShared = std::shared_ptr<TContainerColours>;

// The caps event's caps, for a probe that may replace them.
GstCaps *CapsOf(GstPadProbeInfo *info) {
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
    return nullptr;
  GstCaps *caps = nullptr;
  gst_event_parse_caps(event, &caps);
  return caps && gst_caps_get_size(caps) > 0 ? caps : nullptr;
}

// The event passed on in place of the probed one: the same caps with
// `colorimetry` set (or removed, when empty).
void ReplaceCaps(GstPadProbeInfo *info, GstCaps *caps, const std::string &colorimetry) {
  TGstCaps changed(gst_caps_copy(caps));
  GstStructure *structure = gst_caps_get_structure(changed.get(), 0);
  if (colorimetry.empty())
    gst_structure_remove_field(structure, "colorimetry");
  else
    gst_structure_set(structure, "colorimetry", G_TYPE_STRING, colorimetry.c_str(), nullptr);
  gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(changed.get());
}

// In front of the parser: the container's colours are taken out.
GstPadProbeReturn HoldBack(GstPad *, GstPadProbeInfo *info, gpointer data) {
  GstCaps *caps = CapsOf(info);
  if (!caps)
    return GST_PAD_PROBE_OK;
  TContainerColours &held = **static_cast<TShared *>(data);
  const gchar *colorimetry = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
  held.colorimetry = colorimetry ? colorimetry : "";
  if (colorimetry)
    ReplaceCaps(info, caps, "");
  return GST_PAD_PROBE_OK;
}

// Behind it: the container's colours come back, with the range the stream
// states (what the parser announced) in place of the container's.
GstPadProbeReturn PutBack(GstPad *, GstPadProbeInfo *info, gpointer data) {
  GstCaps *caps = CapsOf(info);
  const TContainerColours &held = **static_cast<TShared *>(data);
  if (!caps || held.colorimetry.empty())
    return GST_PAD_PROBE_OK;
  GstVideoColorimetry container, stream;
  if (!gst_video_colorimetry_from_string(&container, held.colorimetry.c_str())) {
    ReplaceCaps(info, caps, held.colorimetry);
    return GST_PAD_PROBE_OK;
  }
  const gchar *announced = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
  if (announced && gst_video_colorimetry_from_string(&stream, announced) &&
      stream.range != GST_VIDEO_COLOR_RANGE_UNKNOWN)
    container.range = stream.range;
  TGChars merged(gst_video_colorimetry_to_string(&container));
  ReplaceCaps(info, caps, merged ? merged.get() : held.colorimetry);
  return GST_PAD_PROBE_OK;
}

void DeleteShared(gpointer data) { delete static_cast<TShared *>(data); }

void Probe(GstElement *element, const char *pad, GstPadProbeCallback callback, const TShared &held) {
  TGstPad probed(gst_element_get_static_pad(element, pad));
  if (probed)
    gst_pad_add_probe(probed.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, callback, new TShared(held),
                      DeleteShared);
}

} // namespace

void TakeRangeFromStream(GstElement *element) {
  const std::string_view factory = FactoryNameOf(element);
  bool reads = false;
  for (std::string_view parser : RangeReadingParsers)
    reads = reads || factory == parser;
  if (!reads)
    return;
  const TShared held = std::make_shared<TContainerColours>();
  Probe(element, "sink", HoldBack, held);
  Probe(element, "src", PutBack, held);
}
