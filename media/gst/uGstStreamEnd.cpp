#include "media/gst/uGstStreamEnd.h"
#include "media/gst/uGstClockRebase.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstHandles.h"
#include "media/uMediaError.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

namespace {

// Demuxers whose length is the span between the first and the last time stamp.
constexpr const char *DemuxersCountingToLastTimestamp[] = {"mpegpsdemux"};

// Reading from that far before the demuxer's end takes in the last frames of
// every stream, whichever of them ends last.
constexpr GstClockTime TailLength = 2 * GST_SECOND;
// For the parse; a file that takes longer keeps the demuxer's length. Generous:
// nothing waits for it (it runs on a thread of its own), and on a busy machine
// the parse of two seconds of a large file may take more than two.
constexpr GstClockTime Deadline = 10 * GST_SECOND;

struct TEnds;

// One parsed stream: its segment turns its time stamps into stream time. Only
// the stream's own streaming thread touches it once it is made.
struct TStream {
  TEnds *ends;
  GstSegment segment;
};

// What the streaming threads find: the latest end of a frame so far.
struct TEnds {
  std::mutex lock;
  GstClockTime end = 0;
  std::list<TStream> streams; // a list: each stream stays where its probe points
  // Every stream collection the parser announced, kept until the graph has
  // stopped. The parser's streams tell each collection they belong to of new
  // tags, on a streaming thread; a collection whose last reference went with
  // its message (popped and dropped by the wait below, on this thread) could
  // be freed in the middle of that (GStreamer 1.22's parsebin crashed so, in
  // the collection's signal emission).
  std::vector<TGstRef<GstStreamCollection>> collections;
};

// MPEG time stamps count 90 kHz ticks in 33 bits and wrap every 26.5 hours
// (in nanoseconds, rounded). A recording may wrap inside the file; the demuxer
// then adds whole wraps to the stamps after it, but now and then one wrap too
// many to a frame, or one too few to its segment.
constexpr gint64 StampWrap = static_cast<gint64>((guint64{1} << 33) * 100000 / 9);

// Where a frame stamped `stamp` lies in the file: its distance from the
// segment's start, taken within half a wrap either way, added to the
// segment's stream time. GST_CLOCK_TIME_NONE before the file's start.
GstClockTime StreamTimeOf(const GstSegment &segment, GstClockTime stamp) {
  gint64 distance = static_cast<gint64>(stamp - segment.start) % StampWrap;
  if (distance > StampWrap / 2)
    distance -= StampWrap;
  else if (distance < -StampWrap / 2)
    distance += StampWrap;
  const gint64 at = static_cast<gint64>(segment.time) + distance;
  return at >= 0 ? static_cast<GstClockTime>(at) : GST_CLOCK_TIME_NONE;
}

GstPadProbeReturn OnStreamData(GstPad *, GstPadProbeInfo *info, gpointer data) {
  TStream &stream = *static_cast<TStream *>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment *segment = nullptr;
      gst_event_parse_segment(event, &segment);
      gst_segment_copy_into(segment, &stream.segment);
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer *frame = GST_PAD_PROBE_INFO_BUFFER(info);
  // Parsers stamp every frame at least with its decoding time; the
  // presentation time where they know it.
  const GstClockTime stamp = GST_BUFFER_PTS_IS_VALID(frame) ? GST_BUFFER_PTS(frame) : GST_BUFFER_DTS(frame);
  if (!GST_CLOCK_TIME_IS_VALID(stamp) || !GST_BUFFER_DURATION_IS_VALID(frame) ||
      stream.segment.format != GST_FORMAT_TIME)
    return GST_PAD_PROBE_OK;
  const GstClockTime at = StreamTimeOf(stream.segment, stamp);
  if (!GST_CLOCK_TIME_IS_VALID(at))
    return GST_PAD_PROBE_OK;
  std::lock_guard<std::mutex> guard(stream.ends->lock);
  stream.ends->end = std::max(stream.ends->end, at + GST_BUFFER_DURATION(frame));
  return GST_PAD_PROBE_OK;
}

// On a streaming thread: each stream the parser finds goes into a sink that
// takes it as fast as it comes, watched by OnStreamData.
void OnStreamFound(GstElement *parser, GstPad *pad, gpointer data) {
  TEnds &ends = *static_cast<TEnds *>(data);
  GstElement *sink = gst_element_factory_make("fakesink", nullptr);
  TGstRef<GstObject> pipeline(gst_element_get_parent(parser));
  if (!sink || !pipeline)
    return;
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline.get()), sink);
  TStream *stream = nullptr;
  {
    std::lock_guard<std::mutex> guard(ends.lock);
    stream = &ends.streams.emplace_back();
    stream->ends = &ends;
    gst_segment_init(&stream->segment, GST_FORMAT_UNDEFINED);
  }
  TGstPad input(gst_element_get_static_pad(sink, "sink"));
  gst_pad_add_probe(input.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnStreamData, stream, nullptr);
  gst_element_sync_state_with_parent(sink);
  gst_pad_link(pad, input.get());
}

// On a streaming thread.
GstBusSyncReply KeepCollections(GstBus *, GstMessage *message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_COLLECTION) {
    GstStreamCollection *collection = nullptr;
    gst_message_parse_stream_collection(message, &collection);
    TEnds &ends = *static_cast<TEnds *>(data);
    std::lock_guard<std::mutex> guard(ends.lock);
    ends.collections.emplace_back(collection);
  }
  return GST_BUS_PASS;
}

// Brings the graph to NULL when the measurement ends by any way: no streaming
// thread may still reach the ends it writes.
struct TStopOnExit {
  GstElement *pipeline;
  ~TStopOnExit() { gst_element_set_state(pipeline, GST_STATE_NULL); }
};

GstClockTime TimeLeft(GstClockTime deadline) {
  const GstClockTime now = gst_util_get_timestamp();
  return now < deadline ? deadline - now : 0;
}

} // namespace

GstClockTime MeasureStreamEnd(const std::string &path, gint64 readThroughSize) {
  TEnds ends;
  TGstElement pipeline, source, parser;
  try {
    pipeline = MakeElement("pipeline");
    source = MakeElement("filesrc");
    parser = MakeElement("parsebin");
  } catch (const EDirectShowException &) {
    return GST_CLOCK_TIME_NONE; // no parser here: the demuxer's length stands
  }
  g_object_set(source.get(), "location", path.c_str(), nullptr);
  RebaseWrappingClocksIn(pipeline.get()); // as the graph plays it
  gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), parser.get(), nullptr);
  if (!gst_element_link(source.get(), parser.get()))
    return GST_CLOCK_TIME_NONE;
  g_signal_connect(parser.get(), "pad-added", G_CALLBACK(OnStreamFound), &ends);

  const TGstBus bus(gst_element_get_bus(pipeline.get()));
  gst_bus_set_sync_handler(bus.get(), KeepCollections, &ends, nullptr);
  const TStopOnExit stop{pipeline.get()};
  const auto finished = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  const GstClockTime deadline = gst_util_get_timestamp() + Deadline;
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return GST_CLOCK_TIME_NONE;
  // A small file is read through: parsing it takes about as long as the jump
  // (a tenth of a second for 64 MB here), and the demuxer's stamps stay as it
  // made them from the start. (After a jump to near the end of a short program
  // stream whose stamps wrap, mpegpsdemux 1.22 now and then shifts every stamp
  // by some 3600 ticks, and the end came out a frame short.)
  // Of a larger file, once the demuxer knows its length (it has looked at both
  // ends of the file) the reading jumps to the tail.
  TGstMessage last;
  gint64 size = -1;
  bool readToEnd = gst_element_query_duration(source.get(), GST_FORMAT_BYTES, &size) && size >= 0 &&
                size <= readThroughSize;
  while (!last && !readToEnd && TimeLeft(deadline) > 0) {
    gint64 length = -1;
    if (gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &length) && length > 0)
      readToEnd = gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                       std::max<gint64>(length - static_cast<gint64>(TailLength), 0));
    if (!readToEnd)
      last.reset(gst_bus_timed_pop_filtered(bus.get(), GST_MSECOND, finished));
  }
  if (!last)
    last.reset(gst_bus_timed_pop_filtered(bus.get(), TimeLeft(deadline), finished));
  if (!last || GST_MESSAGE_TYPE(last.get()) != GST_MESSAGE_EOS)
    return GST_CLOCK_TIME_NONE;
  std::lock_guard<std::mutex> guard(ends.lock);
  return ends.end > 0 ? ends.end : GST_CLOCK_TIME_NONE;
}

bool LengthStopsAtLastTimestamp(GstElement *pipeline) {
  return std::any_of(std::begin(DemuxersCountingToLastTimestamp), std::end(DemuxersCountingToLastTimestamp),
                     [pipeline](const char *demuxer) { return HasDescendantFrom(pipeline, demuxer); });
}
