#include "media/uGstBusPump.h"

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
};

namespace {

GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data) {
  auto &shared = **static_cast<std::shared_ptr<TGstBusPump::TShared> *>(data);
  if (shared.onStreaming)
    shared.onStreaming(message);
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    const guintptr window = shared.window.load();
    if (window) {
      gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), window);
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

void TGstBusPump::SetWindowHandle(guintptr handle) { FShared->window.store(handle); }

void TGstBusPump::Drain() {
  // Cleared first: a message posted after the last pop wakes us again.
  FShared->wakePending.store(false);
  while (TGstMessage message{gst_bus_pop(FBus.get())})
    if (FOnMessage)
      FOnMessage(message.get());
}
