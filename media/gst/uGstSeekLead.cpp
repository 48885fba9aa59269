#include "media/gst/uGstSeekLead.h"
#include "media/gst/uGstElements.h"

#include <algorithm>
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

bool IsVideoDecoder(GstElement *element) {
  GstElementFactory *factory = gst_element_get_factory(element);
  const char *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  return klass && std::string_view(klass).find("Decoder") != std::string_view::npos &&
         std::string_view(klass).find("Video") != std::string_view::npos;
}

// Time stamps converted between clocks round by a tick.
constexpr GstClockTime StampSlack = GST_MSECOND;
// A picture group measured longer than this is a gap in the file, not one
// to lead every seek by.
constexpr GstClockTime LongestGroup = 30 * GST_SECOND;
// A seek that still lands late is made again with twice the lead, so often.
constexpr int MostRetries = 3;

} // namespace

// What is known of the file and of the seek under way; the fields are read
// and written under the lock, from the UI thread (seeks), the demuxer's and
// the video decoder's streaming threads (probes) and GStreamer's (retries).
struct TLeadFields {
  // This file.
  GstClockTime SafeLead = 0; // 0: its demuxer finds key frames itself
  GstClockTime Group = 0;    // longest distance between key frames seen
  GstClockTime Landing = 0;  // longest distance from a seek's start to its first key frame
  bool Landed = false;       // Landing is measured
  GstClockTime LastKey = GST_CLOCK_TIME_NONE; // the video decoder's latest key frame since a segment

  // The seek under way.
  guint32 Seqnum = GST_SEQNUM_INVALID;       // its segments are moved up to the target
  GstClockTime Target = GST_CLOCK_TIME_NONE; // stream time
  GstClockTime LeadUsed = 0;
  GstClockTime StartStamp = GST_CLOCK_TIME_NONE, TargetStamp = GST_CLOCK_TIME_NONE; // buffer time
  bool AwaitingKey = false; // its first key frame has not reached the video decoder
  bool Dropping = false;    // it landed late: nothing of it is decoded until it is made again
  int Retries = 0;
  GstClockTime RetryLead = 0;
};

struct TGstSeekLead::TState {
  explicit TState(GstElement *pipeline) : Pipeline(pipeline) {}

  GstElement *const Pipeline;
  // Held while a seek is made and sent, so that seeks reach the pipeline in
  // the order they were made: a retry decided just before the user's next
  // seek must not be sent after it.
  std::mutex Sending;
  std::mutex Lock;
  TLeadFields F;

  GstClockTime NextLead() const {
    if (F.SafeLead == 0 || !F.Landed || F.Group == 0)
      return F.SafeLead;
    return F.Landing + F.Group + StampSlack;
  }

  // A seek from `lead` before `target`; the caller sends it, unlocked.
  GstEvent *MakeSeek(GstClockTime target, GstClockTime lead) {
    const GstClockTime start = target > lead ? target - lead : 0;
    GstEvent *seek = gst_event_new_seek(1.0, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                                        static_cast<gint64>(start), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    F.Target = target;
    F.LeadUsed = lead;
    F.Seqnum = start < target ? gst_event_get_seqnum(seek) : GST_SEQNUM_INVALID;
    F.AwaitingKey = false;
    return seek;
  }
};

namespace {

using TSharedState = std::shared_ptr<TGstSeekLead::TState>;

gpointer Share(const TSharedState &state) { return new TSharedState(state); }
void Unshare(gpointer shared) { delete static_cast<TSharedState *>(shared); }
TGstSeekLead::TState &StateOf(gpointer shared) { return **static_cast<TSharedState *>(shared); }

// The demuxer's segment of a lead seek starts where the seek started: moved
// up to the target, the decoders drop the lead's pictures.
GstPadProbeReturn OnDemuxerEvent(GstPad *, GstPadProbeInfo *info, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
    return GST_PAD_PROBE_OK;
  std::lock_guard guard(state.Lock);
  if (gst_event_get_seqnum(event) != state.F.Seqnum)
    return GST_PAD_PROBE_OK;
  const GstSegment *announced = nullptr;
  gst_event_parse_segment(event, &announced);
  // The target is a position in the file (stream time); the segment's start
  // is in the stream's own timestamps, which may begin elsewhere.
  const GstClockTime target = state.F.Target;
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
  // Every stream of the demuxer shares its clock: the same stamps for each.
  state.F.StartStamp = announced->start;
  state.F.TargetStamp = moved.start;
  state.F.AwaitingKey = true;
  state.F.Dropping = false;
  return GST_PAD_PROBE_OK;
}

void RetrySeek(GstElement *pipeline, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  std::lock_guard sending(state.Sending);
  GstEvent *seek = nullptr;
  {
    std::lock_guard guard(state.Lock);
    if (!state.F.Dropping) // a newer seek, or another file
      return;
    seek = state.MakeSeek(state.F.Target, state.F.RetryLead);
  }
  if (gst_element_send_event(pipeline, seek))
    return;
  // Not made again: the stream goes on to its end, which the decoder was
  // kept from seeing while the pictures were dropped.
  {
    std::lock_guard guard(state.Lock);
    state.F.Dropping = false;
  }
  gst_element_send_event(pipeline, gst_event_new_eos());
}

// Measures the picture groups and where each seek's first key frame lands.
// Returns whether the buffer goes on to the decoder.
bool TakeKeyFrame(TGstSeekLead::TState &state, GstBuffer *buffer, const TSharedState &shared) {
  if (state.F.Dropping)
    return false;
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
    return true;
  const GstClockTime stamp = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(stamp))
    return true;
  if (GST_CLOCK_TIME_IS_VALID(state.F.LastKey) && stamp > state.F.LastKey && stamp - state.F.LastKey <= LongestGroup)
    state.F.Group = std::max(state.F.Group, stamp - state.F.LastKey);
  state.F.LastKey = stamp;
  if (!state.F.AwaitingKey)
    return true;
  state.F.AwaitingKey = false;
  const GstClockTime landing = stamp > state.F.StartStamp ? stamp - state.F.StartStamp : 0;
  state.F.Landing = std::max(state.F.Landing, landing);
  state.F.Landed = true;
  if (stamp <= state.F.TargetStamp + StampSlack || state.F.Retries >= MostRetries)
    return true;
  // Past the target: the target's own key frame lies before where the
  // demuxer started. Seeking again must not wait for this thread, which
  // holds the stream: from one of GStreamer's own.
  ++state.F.Retries;
  state.F.Dropping = true;
  state.F.RetryLead = 2 * std::max(state.F.LeadUsed, landing);
  gst_element_call_async(state.Pipeline, RetrySeek, Share(shared), Unshare);
  return false;
}

GstPadProbeReturn OnDecoderData(GstPad *, GstPadProbeInfo *info, gpointer shared) {
  TGstSeekLead::TState &state = StateOf(shared);
  std::lock_guard guard(state.Lock);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    if (type == GST_EVENT_SEGMENT)
      state.F.LastKey = GST_CLOCK_TIME_NONE; // a flush or a new stream: no distance across it
    // The end of a seek that is being made again is not the stream's: the
    // decoder, given none of its pictures, would stop with an error. The
    // new seek's flush starts the stream over.
    if (type == GST_EVENT_EOS && state.F.Dropping)
      return GST_PAD_PROBE_DROP;
    return GST_PAD_PROBE_OK;
  }
  return TakeKeyFrame(state, GST_PAD_PROBE_INFO_BUFFER(info), *static_cast<TSharedState *>(shared))
             ? GST_PAD_PROBE_OK
             : GST_PAD_PROBE_DROP;
}

void OnDemuxerPadAdded(GstElement *, GstPad *pad, gpointer shared) {
  if (GST_PAD_IS_SRC(pad))
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDemuxerEvent,
                      Share(*static_cast<TSharedState *>(shared)), Unshare);
}

void UnshareClosure(gpointer shared, GClosure *) { Unshare(shared); }

} // namespace

TGstSeekLead::TGstSeekLead(GstElement *playbin) : FPipeline(playbin), FState(std::make_shared<TState>(playbin)) {
  FSetupHandler = g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), this);
}

TGstSeekLead::~TGstSeekLead() {
  if (FSetupHandler)
    g_signal_handler_disconnect(FPipeline, FSetupHandler);
}

void TGstSeekLead::Forget() {
  std::lock_guard guard(FState->Lock);
  FState->F = TLeadFields{};
}

GstClockTime TGstSeekLead::Lead() const {
  std::lock_guard guard(FState->Lock);
  return FState->NextLead();
}

bool TGstSeekLead::Seek(GstClockTime target) {
  std::lock_guard sending(FState->Sending);
  GstEvent *seek = nullptr;
  {
    std::lock_guard guard(FState->Lock);
    FState->F.Retries = 0;
    FState->F.Dropping = false;
    seek = FState->MakeSeek(target, FState->NextLead());
  }
  return gst_element_send_event(FPipeline, seek);
}

void TGstSeekLead::OnElementSetup(GstElement *, GstElement *element, gpointer self) {
  auto *lead = static_cast<TGstSeekLead *>(self);
  if (const GstClockTime safe = SafeLeadOf(element)) {
    {
      std::lock_guard guard(lead->FState->Lock);
      lead->FState->F.SafeLead = safe;
    }
    g_signal_connect_data(element, "pad-added", G_CALLBACK(OnDemuxerPadAdded), Share(lead->FState), UnshareClosure,
                          GConnectFlags(0));
    return;
  }
  bool leads = false;
  {
    std::lock_guard guard(lead->FState->Lock);
    leads = lead->FState->F.SafeLead != 0;
  }
  if (!leads || !IsVideoDecoder(element))
    return;
  TGstPad sink(gst_element_get_static_pad(element, "sink"));
  if (sink)
    gst_pad_add_probe(sink.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnDecoderData, Share(lead->FState), Unshare);
}
