#include "media/uGstSeekLead.h"
#include "media/uGstElements.h"

#include <string_view>

namespace {

struct TLeadDemuxer {
  std::string_view Factory;
  GstClockTime Lead;
};

// Demuxers that start at the target's bytes, and how far before the target
// they must start instead: one picture group (half a second in common
// encodes), the muxer's lead of timestamps over the clock reference, and
// the demuxer's own error, since it estimates the byte offset of a time from
// the clock references around it. Measured on a 90 s 720p MPEG-2 file: one
// second left a seek to 73 s seven pictures late, two seconds landed every
// target from 1 s to 85 s exactly.
constexpr TLeadDemuxer LeadDemuxers[] = {
    {"mpegpsdemux", 2 * GST_SECOND},
};

GstClockTime LeadOf(GstElement *element) {
  const std::string_view name = FactoryNameOf(element);
  for (const TLeadDemuxer &demuxer : LeadDemuxers)
    if (demuxer.Factory == name)
      return demuxer.Lead;
  return 0;
}

} // namespace

TGstSeekLead::TGstSeekLead(GstElement *playbin) : FPipeline(playbin) {
  FSetupHandler = g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), this);
}

TGstSeekLead::~TGstSeekLead() {
  if (FSetupHandler)
    g_signal_handler_disconnect(FPipeline, FSetupHandler);
}

void TGstSeekLead::Forget() {
  FLead = 0;
  FSeqnum = GST_SEQNUM_INVALID;
}

bool TGstSeekLead::Seek(GstClockTime target) {
  const GstClockTime lead = FLead;
  const GstClockTime start = target > lead ? target - lead : 0;
  GstEvent *seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      GST_SEEK_TYPE_SET, static_cast<gint64>(start), GST_SEEK_TYPE_NONE,
                                      GST_CLOCK_TIME_NONE);
  // The target first: the probe reads it once it sees the seek's number.
  FTarget = target;
  FSeqnum = start < target ? gst_event_get_seqnum(seek) : GST_SEQNUM_INVALID;
  return gst_element_send_event(FPipeline, seek);
}

void TGstSeekLead::OnElementSetup(GstElement *, GstElement *element, gpointer self) {
  const GstClockTime lead = LeadOf(element);
  if (lead == 0)
    return;
  static_cast<TGstSeekLead *>(self)->FLead = lead;
  g_signal_connect(element, "pad-added", G_CALLBACK(OnPadAdded), self);
}

void TGstSeekLead::OnPadAdded(GstElement *, GstPad *pad, gpointer self) {
  if (GST_PAD_IS_SRC(pad))
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDownstreamEvent, self, nullptr);
}

GstPadProbeReturn TGstSeekLead::OnDownstreamEvent(GstPad *, GstPadProbeInfo *info, gpointer self) {
  auto &lead = *static_cast<TGstSeekLead *>(self);
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT || gst_event_get_seqnum(event) != lead.FSeqnum)
    return GST_PAD_PROBE_OK;
  const GstSegment *announced = nullptr;
  gst_event_parse_segment(event, &announced);
  // The target is a position in the file (stream time); the segment's start
  // is in the stream's own timestamps, which may begin elsewhere.
  const GstClockTime target = lead.FTarget;
  if (announced->format != GST_FORMAT_TIME || announced->rate <= 0 || announced->time >= target)
    return GST_PAD_PROBE_OK;
  GstSegment moved = *announced;
  const GstClockTime shift = target - announced->time;
  moved.start += shift;
  moved.time = target;
  moved.position = moved.start;
  GstEvent *replacement = gst_event_new_segment(&moved);
  gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = replacement;
  return GST_PAD_PROBE_OK;
}
