#include "media/gst/uGstSeekLead.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstSeekLanding.h"

#include <mutex>
#include <string_view>

namespace {

struct TLeadDemuxer {
  std::string_view Factory;
  GstClockTime SafeLead;
};

// Demuxers that start at the target's bytes, and the lead that serves
// common files until the file's own is measured: one picture group (half a
// second in common encodes), the muxer's lead of timestamps over the clock
// reference, and the demuxer's own error. Measured on a 90 s 720p MPEG-2
// file: one second left a seek to 73 s seven pictures late, two seconds
// landed every target from 1 s to 85 s exactly.
constexpr TLeadDemuxer LeadDemuxers[] = {
    {"mpegpsdemux", 2 * GST_SECOND},
};

GstClockTime SafeLeadOf(GstElement *element) {
  const std::string_view name = FactoryNameOf(element);
  for (const TLeadDemuxer &demuxer : LeadDemuxers)
    if (demuxer.Factory == name)
      return demuxer.SafeLead;
  return 0;
}

bool CarriesVideo(GstPad *pad) {
  TGstCaps caps(gst_pad_get_current_caps(pad));
  return caps && gst_caps_get_size(caps.get()) > 0 &&
         std::string_view(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0))).starts_with("video/");
}

// Each frame carries the presentation time it reached the video decoder with
// (none for some) through the decoder, which copies a frame's metadata to the
// picture decoded from it, so that behind it the frame's own stamp is known:
// the decoder guesses missing stamps and moves real ones that come after a
// wrong guess ("decreasing timestamp").
constexpr const char *GivenStampMeta = "PravonGivenStamp";
GQuark GivenStampField() {
  static const GQuark field = g_quark_from_static_string("stamp");
  return field;
}

void RegisterGivenStampMeta() {
  static const bool registered = [] {
    static const gchar *tags[] = {nullptr}; // tied to nothing: every element keeps it
    return gst_meta_register_custom(GivenStampMeta, tags, nullptr, nullptr, nullptr) != nullptr;
  }();
  (void)registered;
}

// The frame, carrying its own stamp.
GstBuffer *WithGivenStamp(GstBuffer *frame) {
  frame = gst_buffer_make_writable(frame);
  GstCustomMeta *meta = gst_buffer_add_custom_meta(frame, GivenStampMeta);
  if (meta && GST_BUFFER_PTS_IS_VALID(frame))
    gst_structure_id_set(gst_custom_meta_get_structure(meta), GivenStampField(), G_TYPE_UINT64,
                         GST_BUFFER_PTS(frame), nullptr);
  return frame;
}

// The stamp the frame a picture was decoded from came with (none: it had
// none); a picture without the mark keeps the decoder's.
GstClockTime GivenStampOf(GstBuffer *picture) {
  GstCustomMeta *meta = gst_buffer_get_custom_meta(picture, GivenStampMeta);
  if (!meta)
    return GST_BUFFER_PTS(picture);
  guint64 stamp = GST_CLOCK_TIME_NONE;
  gst_structure_id_get(gst_custom_meta_get_structure(meta), GivenStampField(), G_TYPE_UINT64, &stamp, nullptr);
  return stamp;
}

// A flushing, accurate seek from `lead` before `target`.
GstEvent *MakeSeek(GstClockTime target, GstClockTime lead) {
  return gst_event_new_seek(1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            GST_SEEK_TYPE_SET, static_cast<gint64>(TSeekLanding::StartOf(target, lead)),
                            GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
}

} // namespace

// Shared with the pad probes and the retried seeks. The landing is read and
// written under the lock, from the UI thread (seeks), the demuxer's and the
// video decoder's streaming threads (probes) and GStreamer's (retries).
struct TGstSeekLead::TState {
  explicit TState(GstElement *pipeline) : Pipeline(pipeline) {}

  GstElement *const Pipeline;
  // Held while a seek is made and sent, so that seeks reach the pipeline in
  // the order they were made: a retry decided just before the user's next
  // seek must not be sent after it.
  std::mutex Sending;
  std::mutex Lock;
  TSeekLanding Landing;
  TGstPad DecoderInput; // the video decoder's sink pad, for an end held back
};

namespace {

using TSharedState = std::shared_ptr<TGstSeekLead::TState>;

gpointer Share(const TSharedState &state) { return new TSharedState(state); }
void Unshare(gpointer shared) { delete static_cast<TSharedState *>(shared); }
TGstSeekLead::TState &StateOf(gpointer shared) { return **static_cast<TSharedState *>(shared); }

// Puts `segment` in the place of the segment event the probe holds.
void ReplaceSegment(GstPadProbeInfo *info, const GstSegment &segment) {
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  GstEvent *replacement = gst_event_new_segment(&segment);
  gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = replacement;
}

const GstSegment *SegmentOf(GstPadProbeInfo *info) {
  const GstSegment *segment = nullptr;
  gst_event_parse_segment(GST_PAD_PROBE_INFO_EVENT(info), &segment);
  return segment;
}

// The demuxer's segment of a lead seek starts where the seek started: moved
// up to the target, the decoders drop the lead.
GstPadProbeReturn OnDemuxerEvent(GstPad *pad, GstPadProbeInfo *info, gpointer shared) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_SEGMENT)
    return GST_PAD_PROBE_OK;
  const bool video = CarriesVideo(pad);
  TGstSeekLead::TState &state = StateOf(shared);
  std::lock_guard guard(state.Lock);
  if (const auto moved =
          state.Landing.StreamSegment(gst_event_get_seqnum(GST_PAD_PROBE_INFO_EVENT(info)), *SegmentOf(info), video))
    ReplaceSegment(info, *moved);
  return GST_PAD_PROBE_OK;
}

void RetrySeek(GstElement *pipeline, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  std::lock_guard sending(state.Sending);
  GstEvent *seek = nullptr;
  guint32 seqnum = GST_SEQNUM_INVALID;
  {
    std::lock_guard guard(state.Lock);
    const auto retry = state.Landing.Retry();
    if (!retry)
      return; // a newer seek, or another file
    seek = MakeSeek(retry->Target, retry->Lead);
    seqnum = gst_event_get_seqnum(seek);
    state.Landing.Begin(retry->Target, retry->Lead, seqnum, true);
  }
  if (gst_element_send_event(pipeline, seek))
    return;
  // Not made again (the pipeline is stopping): the end held back goes to the
  // decoder it was kept from, if the seek is still this file's last.
  TGstPad decoder;
  {
    std::lock_guard guard(state.Lock);
    if (state.Landing.RetryRefused(seqnum) && state.DecoderInput)
      decoder.reset(GST_PAD(gst_object_ref(state.DecoderInput.get())));
  }
  if (decoder)
    gst_pad_send_event(decoder.get(), gst_event_new_eos());
}

GstPadProbeReturn OnDecoderInput(GstPad *, GstPadProbeInfo *info, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    std::lock_guard guard(state.Lock);
    if (type == GST_EVENT_SEGMENT)
      state.Landing.DecoderSegment();
    return type == GST_EVENT_EOS && state.Landing.HoldEnd() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  }
  GstBuffer *frame = WithGivenStamp(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = frame;
  const GstClockTime stamp = GST_BUFFER_PTS_IS_VALID(frame) ? GST_BUFFER_PTS(frame) : GST_BUFFER_DTS(frame);
  const bool key = !GST_BUFFER_FLAG_IS_SET(frame, GST_BUFFER_FLAG_DELTA_UNIT);
  std::lock_guard guard(state.Lock);
  switch (state.Landing.DecoderFrame(stamp, key)) {
  case TSeekLanding::TFrame::Decode:
    return GST_PAD_PROBE_OK;
  case TSeekLanding::TFrame::DropAndRetry:
    // Seeking again must not wait for this thread, which holds the stream:
    // from one of GStreamer's own.
    gst_element_call_async(state.Pipeline, RetrySeek, Share(*static_cast<TSharedState *>(shared)), Unshare);
    break;
  case TSeekLanding::TFrame::Drop:
    break;
  }
  return GST_PAD_PROBE_DROP;
}

// The sink tells the decoder how late its pictures are by their running time
// in the segment they reached it in; the decoder's own segment runs later.
void MoveLateness(GstPadProbeInfo *info, GstClockTime later) {
  GstEvent *qos = GST_PAD_PROBE_INFO_EVENT(info);
  GstQOSType type = GST_QOS_TYPE_UNDERFLOW;
  gdouble proportion = 1;
  GstClockTimeDiff diff = 0;
  GstClockTime timestamp = GST_CLOCK_TIME_NONE;
  gst_event_parse_qos(qos, &type, &proportion, &diff, &timestamp);
  if (later == 0 || !GST_CLOCK_TIME_IS_VALID(timestamp))
    return;
  GstEvent *moved = gst_event_new_qos(type, proportion, diff, timestamp + later);
  gst_event_set_seqnum(moved, gst_event_get_seqnum(qos));
  gst_event_unref(qos);
  GST_PAD_PROBE_INFO_DATA(info) = moved;
}

GstPadProbeReturn OnDecoderOutput(GstPad *, GstPadProbeInfo *info, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_QOS) {
      GstClockTime later = 0;
      {
        std::lock_guard guard(state.Lock);
        later = state.Landing.DecoderRunsLater();
      }
      MoveLateness(info, later);
    }
    return GST_PAD_PROBE_OK;
  }
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_SEGMENT)
      return GST_PAD_PROBE_OK;
    std::lock_guard guard(state.Lock);
    if (const auto moved = state.Landing.PictureSegment(gst_event_get_seqnum(GST_PAD_PROBE_INFO_EVENT(info)),
                                                        *SegmentOf(info)))
      ReplaceSegment(info, *moved);
    return GST_PAD_PROBE_OK;
  }
  GstBuffer *picture = GST_PAD_PROBE_INFO_BUFFER(info);
  const GstClockTime given = GivenStampOf(picture);
  TSeekLanding::TPicture placed;
  {
    std::lock_guard guard(state.Lock);
    placed = state.Landing.Picture(given, GST_BUFFER_PTS(picture), GST_BUFFER_DURATION(picture));
  }
  if (!placed.Shown)
    return GST_PAD_PROBE_DROP;
  if (placed.Stamp != GST_BUFFER_PTS(picture) || placed.Duration != GST_BUFFER_DURATION(picture)) {
    picture = gst_buffer_make_writable(picture);
    GST_BUFFER_PTS(picture) = placed.Stamp;
    GST_BUFFER_DURATION(picture) = placed.Duration;
    GST_PAD_PROBE_INFO_DATA(info) = picture;
  }
  return GST_PAD_PROBE_OK;
}

void OnDemuxerPadAdded(GstElement *, GstPad *pad, gpointer shared) {
  if (GST_PAD_IS_SRC(pad))
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDemuxerEvent,
                      Share(*static_cast<TSharedState *>(shared)), Unshare);
}

void UnshareClosure(gpointer shared, GClosure *) { Unshare(shared); }

constexpr auto DataProbe = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);

} // namespace

TGstSeekLead::TGstSeekLead(GstElement *playbin) : FPipeline(playbin), FState(std::make_shared<TState>(playbin)) {
  RegisterGivenStampMeta();
  FSetupHandler = g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), this);
}

TGstSeekLead::~TGstSeekLead() {
  if (FSetupHandler)
    g_signal_handler_disconnect(FPipeline, FSetupHandler);
}

void TGstSeekLead::Forget() {
  std::lock_guard guard(FState->Lock);
  FState->Landing.Forget();
  FState->DecoderInput.reset();
}

GstClockTime TGstSeekLead::Lead() const {
  std::lock_guard guard(FState->Lock);
  return FState->Landing.NextLead();
}

bool TGstSeekLead::Seek(GstClockTime target) {
  std::lock_guard sending(FState->Sending);
  GstEvent *seek = nullptr;
  {
    std::lock_guard guard(FState->Lock);
    const GstClockTime lead = FState->Landing.NextLead();
    seek = MakeSeek(target, lead);
    FState->Landing.Begin(target, lead, gst_event_get_seqnum(seek), false);
  }
  return gst_element_send_event(FPipeline, seek);
}

void TGstSeekLead::OnElementSetup(GstElement *, GstElement *element, gpointer self) {
  TState &state = *static_cast<TGstSeekLead *>(self)->FState;
  const TSharedState &shared = static_cast<TGstSeekLead *>(self)->FState;
  if (const GstClockTime safe = SafeLeadOf(element)) {
    {
      std::lock_guard guard(state.Lock);
      state.Landing.Lead(safe);
    }
    g_signal_connect_data(element, "pad-added", G_CALLBACK(OnDemuxerPadAdded), Share(shared), UnshareClosure,
                          GConnectFlags(0));
    return;
  }
  if (!IsVideoDecoder(element))
    return;
  TGstPad input(gst_element_get_static_pad(element, "sink"));
  TGstPad output(gst_element_get_static_pad(element, "src"));
  std::lock_guard guard(state.Lock);
  if (!state.Landing.Leads() || !input || !output)
    return;
  gst_pad_add_probe(input.get(), DataProbe, OnDecoderInput, Share(shared), Unshare);
  gst_pad_add_probe(output.get(), GstPadProbeType(DataProbe | GST_PAD_PROBE_TYPE_EVENT_UPSTREAM), OnDecoderOutput,
                    Share(shared), Unshare);
  state.Landing.PlacePictures();
  state.DecoderInput = std::move(input);
}
