#pragma once
// Carries a pipeline's bus messages to the user-interface thread.
//
// GStreamer posts from its streaming threads. The one message that must be
// answered there and then is prepare-window-handle (the sink waits for the
// window); every other message wakes this object through a queued Qt call, and
// the user-interface thread drains the bus. Nothing of the program runs on a
// streaming thread, and Qt is never called there except to post the wake-up.

#include "media/gst/uGstHandles.h"

#include <QObject>

#include <functional>
#include <memory>

class TGstBusPump : public QObject {
  Q_OBJECT
public:
  // Called on the user-interface thread with each message drained.
  using TMessageHandler = std::function<void(GstMessage *message)>;
  // Called on the streaming thread that posts the message, before anything
  // else sees it; for what must happen there and then (a new thread's
  // priority). It must not call into the rest of the program.
  using TStreamingHook = std::function<void(GstMessage *message)>;

  // Create on the user-interface thread; the pump answers for `pipeline`'s bus.
  explicit TGstBusPump(GstElement *pipeline, TMessageHandler onMessage = {}, TStreamingHook onStreaming = {});
  // The pipeline must be in NULL by now: no streaming thread posts any more.
  ~TGstBusPump() override;

  // The video sink that draws into the window: the one told the window when
  // the pipeline asks for it. Call before the pipeline starts.
  void AnswerFor(GstElement *sink);
  // The native window the video sink draws into (0: none yet).
  void SetWindowHandle(guintptr handle);
  // Pops every queued message and hands it to the message handler, if any;
  // the playing graph acts on none of them: errors after preroll and the end
  // of a file leave the graph where it is.
  void Drain();
  GstBus *Bus() const { return FBus.get(); }

  struct TShared; // what the streaming threads see; outlives the pump if needed

private:
  TGstBus FBus;
  std::shared_ptr<TShared> FShared;
  TMessageHandler FOnMessage;
};
