#include "media/gst/uGstBusPump.h"

#include <gst/video/videooverlay.h>

#include <QMetaObject>

#include <atomic>
#include <mutex>

// Owned jointly by the pump and the bus's sync handler: the handler may still be
// running on a streaming thread while the pump goes, so the pump only clears
// `target` (under the lock) and GStreamer frees the rest after the last call.
struct TGstBusPump::TShared {
  std::mutex lock;
  TGstBusPump *target = nullptr;
  std::atomic<guintptr> window{0};
  // One wake-up in flight is enough: Drain empties the whole bus.
  std::atomic<bool> wakePending{false};
  TGstBusPump::TStreamingHook onStreaming; // set once, before the handler is installed
  TGstElement drawing;                      // set once, before the pipeline starts
};

namespace {

GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data) {
  auto &shared = **static_cast<std::shared_ptr<TGstBusPump::TShared> *>(data);
  if (shared.onStreaming)
    shared.onStreaming(message);
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    const guintptr window = shared.window.load();
    if (window) {
      // The question comes from playbin's sink bin, which asks it again in
      // its own name for the sink inside. Told the window, that bin keeps it
      // and hands it to the sink at the start of every later file, before the
      // sink's way to PAUSED, where an X sink paints the window it holds
      // black: told to the sink alone, each file's sink asks anew once it has
      // its first picture, which it then draws over the last one.
      GstElement *asking = shared.drawing ? shared.drawing.get() : GST_ELEMENT(GST_MESSAGE_SRC(message));
      gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(asking), window);
      return GST_BUS_DROP;
    }
  }
  if (!shared.wakePending.exchange(true)) {
    std::lock_guard<std::mutex> guard(shared.lock);
    if (TGstBusPump *pump = shared.target)
      // Queued: runs on the pump's (user-interface) thread; Qt discards it if
      // the pump is deleted before it runs.
      QMetaObject::invokeMethod(pump, [pump] { pump->Drain(); }, Qt::QueuedConnection);
  }
  return GST_BUS_PASS;
}

void FreeShared(gpointer data) { delete static_cast<std::shared_ptr<TGstBusPump::TShared> *>(data); }

} // namespace

TGstBusPump::TGstBusPump(GstElement *pipeline, TMessageHandler onMessage, TStreamingHook onStreaming)
    : FBus(gst_element_get_bus(pipeline)), FShared(std::make_shared<TShared>()), FOnMessage(std::move(onMessage)) {
  FShared->target = this;
  FShared->onStreaming = std::move(onStreaming);
  gst_bus_set_sync_handler(FBus.get(), OnBusMessage, new std::shared_ptr<TShared>(FShared),
                           FreeShared);
}

TGstBusPump::~TGstBusPump() {
  {
    std::lock_guard<std::mutex> guard(FShared->lock);
    FShared->target = nullptr;
  }
  gst_bus_set_sync_handler(FBus.get(), nullptr, nullptr, nullptr);
  FOnMessage = nullptr; // the owner is going
  Drain();
}

void TGstBusPump::AnswerFor(GstElement *sink) {
  FShared->drawing.reset(GST_ELEMENT(gst_object_ref(sink)));
}

void TGstBusPump::SetWindowHandle(guintptr handle) { FShared->window.store(handle); }

void TGstBusPump::Drain() {
  // Cleared first: a message posted after the last pop wakes us again.
  FShared->wakePending.store(false);
  while (TGstMessage message{gst_bus_pop(FBus.get())})
    if (FOnMessage)
      FOnMessage(message.get());
}
