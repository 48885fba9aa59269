#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstAudioDeviceOpen.h"
#include "media/gst/uGstElements.h"

#include <gst/audio/streamvolume.h>

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>

// Owned jointly by the output, its bin's entry pad and the pad probes that
// change sinks: a streaming thread may still be at work in the bin while the
// output goes, so the output only clears `target` (under the lock).
struct TGstAudioOutput::TShared {
  std::mutex lock;
  TGstAudioOutput *target = nullptr; // told of a failed device; none once the output has gone
  TGstElement bin;                   // the current pipeline's; none between pipelines
  GstElement *level = nullptr;       // the volume element in the bin, in front of the sink
  TGstElement sink;                  // in use
  TGstElement next;                  // to be put in at the next moment no data passes
  bool swapQueued = false;
  double linear = 1.0;
  std::atomic<bool> device{false};   // the sink in use is a device's
  std::atomic<bool> dropping{false}; // it failed: sound goes nowhere until the silent sink is in
};

namespace {

using TShared = TGstAudioOutput::TShared;

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// interface), then the bare sound card, then JACK. autoaudiosink would load
// every audio sink plug-in of the system (OpenAL, OSS and the rest) before
// giving up; a short list loads only the ones tried until one opens.
const std::vector<std::string> DeviceSinkList = {"pulsesink", "alsasink", "jackaudiosink"};

// How far the sound may drift from the pipeline's clock before the sink puts
// it back, in microseconds (GstAudioBaseSink's drift-tolerance: it moves the
// sound by the drift once the drift passes half of this). Its default, 40 ms,
// lets sound and picture part by up to 20 ms; this keeps them within 5 ms.
constexpr gint64 DriftToleranceUs = 10000;

GQuark DeviceMark() {
  static const GQuark quark = g_quark_from_static_string("pravon-sound-device");
  return quark;
}
GQuark SharedMark() {
  static const GQuark quark = g_quark_from_static_string("pravon-sound-output");
  return quark;
}

bool IsDevice(gpointer object) { return object && g_object_get_qdata(G_OBJECT(object), DeviceMark()); }

void FreeShared(gpointer data) { delete static_cast<std::shared_ptr<TShared> *>(data); }

TGstElement MakeSilentSink() {
  TGstElement silent = MakeElement("fakesink", "silent-audio");
  g_object_set(silent.get(), "sync", TRUE, nullptr); // keeps the pace of a real device
  return silent;
}

// A sink taken out: a device's is closed on a thread of its own (its server
// may not answer), the silent one at once.
void LetGo(TGstElement sink) {
  if (IsDevice(sink.get()))
    CloseAudioSinkAside(std::move(sink));
  else if (sink)
    gst_element_set_state(sink.get(), GST_STATE_NULL);
}

// The element whose level is heard: the server's stream when the sink has
// one, else the volume element in front of it.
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

// With the lock held: the output's owner hears of it on its own thread.
void TellLost(TShared &s, const std::string &factory) {
  if (TGstAudioOutput *target = s.target)
    QMetaObject::invokeMethod(target, [target, factory] { target->TakeLoss(factory); }, Qt::QueuedConnection);
}

// Brings a sink added to a running bin to the bin's state without a preroll
// of its own (which would take the whole pipeline back to PAUSED); sinks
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
// replaces the sink in use. A device that cannot follow the bin's state is
// replaced by the silent sink.
void PutIn(TShared &s, TGstElement next) {
  GstBin *bin = GST_BIN(s.bin.get());
  if (s.sink) {
    gst_element_unlink(s.level, s.sink.get());
    gst_bin_remove(bin, s.sink.get());
    LetGo(std::move(s.sink));
  }
  s.device = IsDevice(next.get());
  s.sink = std::move(next);
  gst_bin_add(bin, s.sink.get());
  // Linked without asking the sink's formats first: a sound server's sink
  // asks its server, and one that has gone answers none. What the sink cannot
  // take shows as a failure once data comes, as any other.
  TGstPad source(gst_element_get_static_pad(s.level, "src")), entry(gst_element_get_static_pad(s.sink.get(), "sink"));
  gst_pad_link_full(source.get(), entry.get(), GST_PAD_LINK_CHECK_NOTHING);
  ApplyLevel(s);
  if (!CatchUp(s.bin.get(), s.sink.get()) && s.device) {
    TellLost(s, std::string(FactoryNameOf(s.sink.get())));
    PutIn(s, MakeSilentSink());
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

// Puts `next` in place of the sink in use as soon as no data passes the
// level's source pad: at once when no data flows, else right after the
// buffer under way, on the thread that pushed it. From any thread.
void Replace(const std::shared_ptr<TShared> &shared, TGstElement next) {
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
// is in, which is at once: this thread's push is over. A push the output
// itself ended, flushing a device that failed while the push waited in it,
// is no failure either.
GstFlowReturn Survive(GstPad *entry, const std::shared_ptr<TShared> &shared, GstFlowReturn result) {
  if (result == GST_FLOW_FLUSHING && shared->dropping && !GST_PAD_IS_FLUSHING(entry))
    return GST_FLOW_OK;
  const bool failed = result == GST_FLOW_ERROR || result == GST_FLOW_NOT_NEGOTIATED || result == GST_FLOW_NOT_LINKED;
  if (!failed || !shared->device)
    return result;
  if (!shared->dropping.exchange(true)) {
    {
      std::lock_guard<std::mutex> guard(shared->lock);
      TellLost(*shared, std::string(FactoryNameOf(shared->sink.get())));
    }
    try {
      Replace(shared, MakeSilentSink());
    } catch (...) {
      // No fakesink: the sound keeps going nowhere; the picture plays on.
    }
  }
  return GST_FLOW_OK;
}

const std::shared_ptr<TShared> &SharedOf(GstPad *pad) {
  return *static_cast<std::shared_ptr<TShared> *>(g_object_get_qdata(G_OBJECT(pad), SharedMark()));
}

// The bin's entry: what the device's failure would do to the pipeline (stop
// the demuxer, and with it the picture) stops here.
GstFlowReturn GuardedChain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  const auto &shared = SharedOf(pad);
  if (shared->dropping) {
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
  }
  return Survive(pad, shared, gst_proxy_pad_chain_default(pad, parent, buffer));
}

// Questions about formats from the stream in front: a sound server's sink
// whose server has just gone answers none, and the stream in front would
// stop on that, before its data reaches this bin. While a device is in use,
// such a question gets the volume element's own answer instead; the device's
// failure then shows in the data, which this bin deals with.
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

GstFlowReturn GuardedChainList(GstPad *pad, GstObject *parent, GstBufferList *list) {
  const auto &shared = SharedOf(pad);
  if (shared->dropping) {
    gst_buffer_list_unref(list);
    return GST_FLOW_OK;
  }
  return Survive(pad, shared, gst_proxy_pad_chain_list_default(pad, parent, list));
}

} // namespace

const std::vector<std::string> &TGstAudioOutput::DeviceSinks() { return DeviceSinkList; }

TGstAudioOutput::TGstAudioOutput() : FShared(std::make_shared<TShared>()) {
  FShared->target = this;
  FRetry.setSingleShot(true);
  FRetry.callOnTimeout([this] { StartOpening({FLost}); });
  StartOpening(DeviceSinkList);
}

TGstAudioOutput::~TGstAudioOutput() {
  PipelineGoing();
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->target = nullptr;
  CloseAudioSinkAside(std::move(FSpare));
}

void TGstAudioOutput::StartOpening(std::vector<std::string> factories) {
  if (FOpening)
    return; // one attempt at a time; its answer serves
  // The sound server's sinks of one process share one connection to the
  // server, kept by their client name while any of them lives: after the
  // server went away, a sink of the old name would take the dead
  // connection. Each loss starts a new name; the streams keep the
  // program's own (what the desktop's mixer shows and remembers).
  const std::string program = g_get_prgname() ? g_get_prgname() : "pravon2";
  const std::string client = FLosses ? program + " #" + std::to_string(FLosses + 1) : program;
  auto setup = [program, client](GstElement *sink) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "client-name"))
      return;
    TGstStructure properties(gst_structure_new("properties", "application.name", G_TYPE_STRING, program.c_str(),
                                               nullptr));
    g_object_set(sink, "client-name", client.c_str(), "stream-properties", properties.get(), nullptr);
  };
  FOpening = std::make_unique<TGstAudioDeviceOpen>(std::move(factories), setup,
                                                    [this, generation = FLosses](TGstElement sink) {
                                                      // Not deleted here: this runs inside it.
                                                      FOpening.release()->deleteLater();
                                                      Opened(std::move(sink), generation);
                                                    });
}

void TGstAudioOutput::OpenNext() {
  if (!FSpare && FLost.empty() && !FFactory.empty())
    StartOpening({FFactory});
}

bool TGstAudioOutput::PlaysSilently() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  const TShared &s = *FShared;
  if (!s.bin || (s.device && !s.dropping))
    return false;
  GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(s.bin.get(), &state, &pending, 0);
  return std::max(state, pending) >= GST_STATE_PAUSED;
}

void TGstAudioOutput::Opened(TGstElement sink, int generation) {
  if (generation != FLosses) {
    // Opened before the last loss, on the server that went: no use.
    CloseAudioSinkAside(std::move(sink));
    if (!FLost.empty() && !FRetry.isActive())
      FRetry.start(RetryMs);
    return;
  }
  if (!sink) {
    if (!FLost.empty())
      FRetry.start(RetryMs);
    else if (!FShared->device && !FSaidSilent) {
      FSaidSilent = true;
      std::cerr << "pravon2: no sound output (no sound server, sound card or JACK could be opened): "
                   "playing without sound.\n";
    }
    return;
  }
  FLost.clear();
  FFactory = FactoryNameOf(sink.get());
  g_object_set_qdata(G_OBJECT(sink.get()), DeviceMark(), GINT_TO_POINTER(1));
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "drift-tolerance"))
    g_object_set(sink.get(), "drift-tolerance", DriftToleranceUs, nullptr);
  if (PlaysSilently()) {
    // The file plays on; its sound comes in from where it is.
    Replace(FShared, std::move(sink));
    OpenNext();
    return;
  }
  CloseAudioSinkAside(std::move(FSpare));
  FSpare = std::move(sink);
}

void TGstAudioOutput::Prepare() {
  bool stale = false;
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    const TShared &s = *FShared;
    if (!s.bin)
      return;
    if (s.device && !s.dropping && GST_STATE(s.sink.get()) >= GST_STATE_READY)
      return; // still open: not yet through a stop
    stale = s.device;
  }
  if (FSpare) {
    Replace(FShared, std::move(FSpare)); // at once: no data flows before the start
    OpenNext();
    return;
  }
  if (stale)
    Replace(FShared, MakeSilentSink()); // never opened here: the file starts silent
  if (FLost.empty())
    StartOpening(FFactory.empty() ? DeviceSinkList : std::vector<std::string>{FFactory});
}

void TGstAudioOutput::TakeLoss(const std::string &factory) {
  if (FShared->device && !FShared->dropping)
    return; // a device plays again (the news came late)
  FLost = factory;
  ++FLosses;
  CloseAudioSinkAside(std::move(FSpare)); // opened on the same server: gone with it
  if (!FOpening && !FRetry.isActive())
    FRetry.start(RetryMs);
}

GstElement *TGstAudioOutput::MakeBin() {
  TGstElement bin = SinkFloating(gst_bin_new("sound-output"));
  GstElement *level = MakeElement("volume", "sound-level").release(); // the bin's from here
  gst_bin_add(GST_BIN(bin.get()), level);
  gst_object_unref(level); // the bin holds it
  TGstPad target(gst_element_get_static_pad(level, "sink"));
  GstPad *entry = gst_ghost_pad_new("sink", target.get());
  g_object_set_qdata_full(G_OBJECT(entry), SharedMark(), new std::shared_ptr<TShared>(FShared), FreeShared);
  gst_pad_set_chain_function(entry, GuardedChain);
  gst_pad_set_chain_list_function(entry, GuardedChainList);
  gst_pad_set_query_function(entry, GuardedQuery);
  gst_element_add_pad(bin.get(), entry);

  const bool device = FSpare != nullptr;
  TGstElement first = device ? std::move(FSpare) : MakeSilentSink();
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    FShared->bin = std::move(bin);
    FShared->level = level;
    PutIn(*FShared, std::move(first));
  }
  if (device)
    OpenNext();
  else if (FLost.empty())
    StartOpening(DeviceSinkList); // no answer yet, or none: the sound comes in once one opens
  return FShared->bin.get();
}

void TGstAudioOutput::PipelineGoing() {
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
}

void TGstAudioOutput::SetLevel(double linear) {
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->linear = linear;
  ApplyLevel(*FShared);
}

TGstAudioOutput::TApplied TGstAudioOutput::Applied() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  if (!FShared->level)
    return {};
  auto *carrier = GST_STREAM_VOLUME(LevelCarrier(*FShared));
  return {gst_stream_volume_get_volume(carrier, GST_STREAM_VOLUME_FORMAT_DB),
          gst_stream_volume_get_volume(carrier, GST_STREAM_VOLUME_FORMAT_LINEAR)};
}

bool TGstAudioOutput::TakeError(GstMessage *message) {
  GstObject *source = GST_MESSAGE_SRC(message);
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || !IsDevice(source))
    return false;
  bool inUse = false;
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    inUse = FShared->sink.get() == GST_ELEMENT(source);
  }
  // The server went away (or ended our stream) and the sink said so from
  // its own thread: the streaming thread may be waiting inside it for
  // space that never comes. Flushed, the sink lets that push go (the entry
  // takes its end for no failure), and the silent sink goes in.
  if (inUse && !FShared->dropping.exchange(true)) {
    TGstPad entry(gst_element_get_static_pad(GST_ELEMENT(source), "sink"));
    gst_pad_send_event(entry.get(), gst_event_new_flush_start());
    Replace(FShared, MakeSilentSink());
  }
  TakeLoss(std::string(FactoryNameOf(GST_ELEMENT(source))));
  return true;
}

bool TGstAudioOutput::TakeFailedChange() {
  std::string factory;
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    GstElement *sink = FShared->sink.get();
    if (!FShared->device || GST_STATE_RETURN(sink) != GST_STATE_CHANGE_FAILURE)
      return false;
    factory = FactoryNameOf(sink);
  }
  FShared->dropping = true;
  Replace(FShared, MakeSilentSink()); // at once: no data flows in a pipeline that failed to start
  TakeLoss(factory);
  return true;
}

std::string TGstAudioOutput::SinkFactory() const {
  std::lock_guard<std::mutex> guard(FShared->lock);
  return FShared->sink ? std::string(FactoryNameOf(FShared->sink.get())) : std::string();
}
