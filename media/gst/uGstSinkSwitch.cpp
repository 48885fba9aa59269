#include "media/gst/uGstSinkSwitch.h"
#include "media/gst/uGstAudioDeviceOpen.h"
#include "media/gst/uGstElements.h"

#include <gst/audio/streamvolume.h>

#include <algorithm>
#include <atomic>
#include <mutex>

// Owned jointly by the switch, its bin's entry pad and the pad probes that
// change sinks: a streaming thread may still be at work in the bin while the
// switch goes, so the switch only clears `lost` (under the lock).
struct TGstSinkSwitch::TShared {
  std::mutex lock;
  TLost lost;                   // none once the switch has gone
  TGstElement bin;              // the current pipeline's; none between pipelines
  GstElement *level = nullptr;  // the volume element in the bin, in front of the sink
  TGstElement sink;             // in use
  TGstElement next;             // to be put in at the next moment no data passes
  bool swapQueued = false;
  double linear = 1.0;
  std::atomic<bool> device{false};   // the sink in use is a device's
  std::atomic<bool> dropping{false}; // it failed: sound goes nowhere until the silent sink is in
  // The switch flushed a failed device to free a push waiting in it: that
  // push's FLUSHING is no failure. Kept apart from `dropping`, which the
  // silent sink clears when it goes in, possibly before that push returns
  // (the change runs on the pushing thread as the push leaves the level).
  std::atomic<bool> unblocked{false};
};

namespace {

using TShared = TGstSinkSwitch::TShared;

GQuark DeviceMark() {
  static const GQuark quark = g_quark_from_static_string("pravon-sound-device");
  return quark;
}
GQuark SharedMark() {
  static const GQuark quark = g_quark_from_static_string("pravon-sink-switch");
  return quark;
}

void FreeShared(gpointer data) { delete static_cast<std::shared_ptr<TShared> *>(data); }

const std::shared_ptr<TShared> &SharedOf(GstPad *pad) {
  return *static_cast<std::shared_ptr<TShared> *>(g_object_get_qdata(G_OBJECT(pad), SharedMark()));
}

// A sink taken out: a device's is closed on a thread of its own (its server
// may not answer), the silent one at once.
void LetGo(TGstElement sink) {
  if (TGstSinkSwitch::IsDevice(sink.get()))
    CloseAudioSinkAside(std::move(sink));
  else if (sink)
    gst_element_set_state(sink.get(), GST_STATE_NULL);
}

// The element whose level is heard: the sink's own stream when it has one,
// else the volume element in front of it.
GstElement *LevelCarrier(const TShared &s) {
  return s.sink && GST_IS_STREAM_VOLUME(s.sink.get()) ? s.sink.get() : s.level;
}

// With the lock held.
void ApplyLevel(TShared &s) {
  if (!s.level)
    return;
  GstElement *carrier = LevelCarrier(s);
  if (carrier != s.level)
    g_object_set(s.level, "volume", 1.0, nullptr);
  gst_stream_volume_set_volume(GST_STREAM_VOLUME(carrier), GST_STREAM_VOLUME_FORMAT_LINEAR, s.linear);
}

// With the lock held.
void TellLost(TShared &s) {
  if (s.lost)
    s.lost(std::string(FactoryNameOf(s.sink.get())));
}

// Brings a sink added to a running bin to the bin's state without a preroll
// of its own (which would take the whole pipeline back to PAUSED); it
// prerolls as usual from the next file on.
bool CatchUp(GstElement *bin, GstElement *sink) {
  GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(bin, &state, &pending, 0);
  if (std::max(state, pending) < GST_STATE_READY)
    return true; // stays as it is (a device stays open) until the bin starts
  g_object_set(sink, "async", FALSE, nullptr);
  const bool synced = gst_element_sync_state_with_parent(sink);
  g_object_set(sink, "async", TRUE, nullptr);
  return synced;
}

// With the lock held, while no data passes the level's source pad: `next`
// replaces the sink in use. A device that cannot follow the bin's state
// gives way to the silent sink.
void PutIn(TShared &s, TGstElement next) {
  GstBin *bin = GST_BIN(s.bin.get());
  if (s.sink) {
    gst_element_unlink(s.level, s.sink.get());
    gst_bin_remove(bin, s.sink.get());
    LetGo(std::move(s.sink));
  }
  s.device = TGstSinkSwitch::IsDevice(next.get());
  s.sink = std::move(next);
  gst_bin_add(bin, s.sink.get());
  // Linked without asking the sink's formats first: a sound server's sink
  // asks its server, and one that has gone answers none. What the sink cannot
  // take shows as a failure once data comes, as any other.
  TGstPad source(gst_element_get_static_pad(s.level, "src"));
  TGstPad entry(gst_element_get_static_pad(s.sink.get(), "sink"));
  gst_pad_link_full(source.get(), entry.get(), GST_PAD_LINK_CHECK_NOTHING);
  ApplyLevel(s);
  if (!CatchUp(s.bin.get(), s.sink.get()) && s.device) {
    TellLost(s);
    PutIn(s, TGstSinkSwitch::MakeSilentSink());
    return;
  }
  // The stream in front keeps its format: the new sink gets it with the
  // next buffer. (Asked to choose again, the stream would ask the new sink,
  // and a sound server's sink whose server has just gone answers none: the
  // failure would stop the stream there, before it reaches this bin.)
  s.dropping = false;
}

GstPadProbeReturn OnIdle(GstPad *pad, GstPadProbeInfo *, gpointer data) {
  TShared &s = **static_cast<std::shared_ptr<TShared> *>(data);
  std::lock_guard<std::mutex> guard(s.lock);
  // A probe left on the bin of a pipeline that has gone does nothing.
  if (s.bin && GST_OBJECT_PARENT(pad) == GST_OBJECT(s.level)) {
    s.swapQueued = false;
    if (s.next)
      PutIn(s, std::move(s.next));
  }
  return GST_PAD_PROBE_REMOVE;
}

void ReplaceSink(const std::shared_ptr<TShared> &shared, TGstElement next) {
  TGstPad source;
  {
    std::lock_guard<std::mutex> guard(shared->lock);
    if (!shared->bin) {
      LetGo(std::move(next));
      return;
    }
    LetGo(std::move(shared->next)); // a change still waiting is overtaken
    shared->next = std::move(next);
    if (shared->swapQueued)
      return;
    shared->swapQueued = true;
    source.reset(gst_element_get_static_pad(shared->level, "src"));
  }
  // Not under the lock: the probe may run here and now.
  gst_pad_add_probe(source.get(), GST_PAD_PROBE_TYPE_IDLE, OnIdle, new std::shared_ptr<TShared>(shared), FreeShared);
}

// After a push into the device failed (its server went away or ended the
// stream): the file plays on. The sound goes nowhere until the silent sink
// is in, which is at once: this thread's push is over. A push the switch
// itself ended, flushing a device that failed while the push waited in it,
// is no failure either.
GstFlowReturn Survive(GstPad *entry, const std::shared_ptr<TShared> &shared, GstFlowReturn result) {
  if (result == GST_FLOW_FLUSHING && !GST_PAD_IS_FLUSHING(entry) && shared->unblocked.exchange(false))
    return GST_FLOW_OK;
  const bool failed = result == GST_FLOW_ERROR || result == GST_FLOW_NOT_NEGOTIATED || result == GST_FLOW_NOT_LINKED;
  if (!failed || !shared->device)
    return result;
  if (!shared->dropping.exchange(true)) {
    {
      std::lock_guard<std::mutex> guard(shared->lock);
      TellLost(*shared);
    }
    try {
      ReplaceSink(shared, TGstSinkSwitch::MakeSilentSink());
    } catch (...) {
      // No fakesink: the sound keeps going nowhere; the picture plays on.
    }
  }
  return GST_FLOW_OK;
}

void Drop(GstBuffer *buffer) { gst_buffer_unref(buffer); }
void Drop(GstBufferList *list) { gst_buffer_list_unref(list); }
GstFlowReturn Forward(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  return gst_proxy_pad_chain_default(pad, parent, buffer);
}
GstFlowReturn Forward(GstPad *pad, GstObject *parent, GstBufferList *list) {
  return gst_proxy_pad_chain_list_default(pad, parent, list);
}

// The bin's entry, for buffers and lists of them: a device's failure stops
// here.
template <typename TData> GstFlowReturn GuardedChain(GstPad *pad, GstObject *parent, TData *data) {
  const auto &shared = SharedOf(pad);
  if (shared->dropping) {
    Drop(data);
    return GST_FLOW_OK;
  }
  return Survive(pad, shared, Forward(pad, parent, data));
}

// Questions about formats from the stream in front: a sound server's sink
// whose server has just gone answers none, and the stream in front would
// stop on that, before its data reaches this bin. While a device is in use,
// such a question gets the volume element's own answer instead; the device's
// failure then shows in the data, which the entry deals with.
gboolean GuardedQuery(GstPad *pad, GstObject *parent, GstQuery *query) {
  const gboolean answered = gst_pad_query_default(pad, parent, query);
  if (!SharedOf(pad)->device)
    return answered;
  TGstPad target(gst_ghost_pad_get_target(GST_GHOST_PAD(pad)));
  if (!target)
    return answered;
  TGstCaps own(gst_pad_get_pad_template_caps(target.get()));
  switch (GST_QUERY_TYPE(query)) {
  case GST_QUERY_CAPS: {
    GstCaps *caps = nullptr, *filter = nullptr;
    if (answered)
      gst_query_parse_caps_result(query, &caps);
    if (caps && !gst_caps_is_empty(caps))
      return TRUE;
    gst_query_parse_caps(query, &filter);
    if (filter)
      own.reset(gst_caps_intersect_full(filter, own.get(), GST_CAPS_INTERSECT_FIRST));
    gst_query_set_caps_result(query, own.get());
    return TRUE;
  }
  case GST_QUERY_ACCEPT_CAPS: {
    gboolean accepted = FALSE;
    GstCaps *caps = nullptr;
    if (answered)
      gst_query_parse_accept_caps_result(query, &accepted);
    if (accepted)
      return TRUE;
    gst_query_parse_accept_caps(query, &caps);
    gst_query_set_accept_caps_result(query, gst_caps_can_intersect(caps, own.get()));
    return TRUE;
  }
  default:
    return answered;
  }
}

} // namespace

TGstSinkSwitch::TGstSinkSwitch(TLost lost) : FShared(std::make_shared<TShared>()) {
  FShared->lost = std::move(lost);
}

TGstSinkSwitch::~TGstSinkSwitch() {
  PipelineGoing();
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->lost = nullptr;
}

void TGstSinkSwitch::MarkDevice(GstElement *sink) {
  g_object_set_qdata(G_OBJECT(sink), DeviceMark(), GINT_TO_POINTER(1));
}

bool TGstSinkSwitch::IsDevice(gpointer object) {
  return object && g_object_get_qdata(G_OBJECT(object), DeviceMark());
}

TGstElement TGstSinkSwitch::MakeSilentSink() {
  TGstElement silent = MakeElement("fakesink", "silent-audio");
  g_object_set(silent.get(), "sync", TRUE, nullptr);
  return silent;
}

GstElement *TGstSinkSwitch::MakeBin(TGstElement first) {
  TGstElement bin = SinkFloating(gst_bin_new("sound-output"));
  TGstElement level = MakeElement("volume", "sound-level");
  gst_bin_add(GST_BIN(bin.get()), level.get());
  TGstPad target(gst_element_get_static_pad(level.get(), "sink"));
  GstPad *entry = gst_ghost_pad_new("sink", target.get());
  g_object_set_qdata_full(G_OBJECT(entry), SharedMark(), new std::shared_ptr<TShared>(FShared), FreeShared);
  gst_pad_set_chain_function(entry, GuardedChain<GstBuffer>);
  gst_pad_set_chain_list_function(entry, GuardedChain<GstBufferList>);
  gst_pad_set_query_function(entry, GuardedQuery);
  gst_element_add_pad(bin.get(), entry);

  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->bin = std::move(bin);
  FShared->level = level.get(); // the bin holds it
  PutIn(*FShared, std::move(first));
  return FShared->bin.get();
}

void TGstSinkSwitch::PipelineGoing() {
  std::lock_guard<std::mutex> guard(FShared->lock);
  TShared &s = *FShared;
  if (!s.bin)
    return;
  LetGo(std::move(s.next));
  s.swapQueued = false;
  if (s.sink) {
    gst_element_unlink(s.level, s.sink.get());
    gst_bin_remove(GST_BIN(s.bin.get()), s.sink.get());
    LetGo(std::move(s.sink));
  }
  s.bin.reset();
  s.level = nullptr;
  s.device = false;
  s.dropping = false;
  s.unblocked = false;
}

bool TGstSinkSwitch::HasBin() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->bin != nullptr;
}

void TGstSinkSwitch::Replace(TGstElement next) { ReplaceSink(FShared, std::move(next)); }

bool TGstSinkSwitch::PlaysDevice() const { return FShared->device && !FShared->dropping; }

bool TGstSinkSwitch::PlaysSilently() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  const TShared &s = *FShared;
  if (!s.bin || (s.device && !s.dropping))
    return false;
  GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(s.bin.get(), &state, &pending, 0);
  return std::max(state, pending) >= GST_STATE_PAUSED;
}

bool TGstSinkSwitch::DeviceClosed() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->device && GST_STATE(FShared->sink.get()) < GST_STATE_READY;
}

bool TGstSinkSwitch::InUse(GstObject *object) const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->device && GST_OBJECT(FShared->sink.get()) == object;
}

bool TGstSinkSwitch::DeviceChangeFailed() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->device && GST_STATE_RETURN(FShared->sink.get()) == GST_STATE_CHANGE_FAILURE;
}

bool TGstSinkSwitch::GiveUpDevice(bool unblock) {
  TGstPad entry;
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    if (!FShared->device || FShared->dropping.exchange(true))
      return false;
    entry.reset(gst_element_get_static_pad(FShared->sink.get(), "sink"));
  }
  if (unblock) { // not under the lock: the push it ends may be about to take it
    FShared->unblocked = true;
    gst_pad_send_event(entry.get(), gst_event_new_flush_start());
  }
  Replace(MakeSilentSink());
  return true;
}

void TGstSinkSwitch::SetLevel(double linear) {
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->linear = linear;
  ApplyLevel(*FShared);
}

TGstSinkSwitch::TApplied TGstSinkSwitch::Applied() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  if (!FShared->level)
    return {};
  auto *carrier = GST_STREAM_VOLUME(LevelCarrier(*FShared));
  return {gst_stream_volume_get_volume(carrier, GST_STREAM_VOLUME_FORMAT_DB),
          gst_stream_volume_get_volume(carrier, GST_STREAM_VOLUME_FORMAT_LINEAR)};
}

TGstElement TGstSinkSwitch::SinkInUse() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return TGstElement(FShared->sink ? GST_ELEMENT(gst_object_ref(FShared->sink.get())) : nullptr);
}

std::string TGstSinkSwitch::SinkFactory() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->sink ? std::string(FactoryNameOf(FShared->sink.get())) : std::string();
}
