#include "media/gst/uGstAudioDeviceOpen.h"
#include "media/gst/uGstDetachedWork.h"
#include "media/gst/uGstElements.h"

#include <QMetaObject>

#include <mutex>

// Owned jointly by the attempt and its thread: the attempt only clears
// `target` (under the lock) when it goes, and the thread hands its sink only
// to a target that is still there, else closes it itself.
struct TGstAudioDeviceOpen::TShared {
  std::mutex lock;
  TGstAudioDeviceOpen *target = nullptr;
};

namespace {

// Nothing ever waits for a device or a server that may not answer.
TGstDetachedWork Threads;

// An open sink on its way to the user-interface thread. Qt drops an answer
// posted to a target deleted before the answer runs: a sink nobody took is
// closed aside then, not let go open.
struct TOpenSink {
  TGstElement Sink;
  ~TOpenSink() { CloseAudioSinkAside(std::move(Sink)); }
};

} // namespace

TGstElement OpenFirstAudioSink(const std::vector<std::string> &factories, const TGstAudioDeviceOpen::TSetup &setup) {
  for (const std::string &factory : factories) {
    GstElement *made = gst_element_factory_make(factory.c_str(), nullptr);
    if (!made)
      continue; // plug-in not installed
    TGstElement sink = SinkFloating(made);
    if (setup)
      setup(sink.get());
    if (ReachesReady(sink.get()))
      return sink;
  }
  return {};
}

void CloseAudioSinkAside(TGstElement sink) {
  if (!sink)
    return;
  Threads.Run("pravon-sound-close", [held = std::move(sink)]() mutable {
    gst_element_set_state(held.get(), GST_STATE_NULL);
    held.reset();
  });
}

TGstAudioDeviceOpen::TGstAudioDeviceOpen(std::vector<std::string> factories, TSetup setup, TDone done)
    : FShared(std::make_shared<TShared>()), FDone(std::move(done)) {
  FShared->target = this;
  Threads.Run("pravon-sound-open", [shared = FShared, factories = std::move(factories), setup = std::move(setup)] {
    TGstElement sink = OpenFirstAudioSink(factories, setup);
    std::lock_guard<std::mutex> guard(shared->lock);
    if (TGstAudioDeviceOpen *target = shared->target) {
      auto answer = std::make_shared<TOpenSink>();
      answer->Sink = std::move(sink);
      QMetaObject::invokeMethod(
          target, [target, answer] { target->FDone(std::move(answer->Sink)); }, Qt::QueuedConnection);
    } else if (sink) {
      gst_element_set_state(sink.get(), GST_STATE_NULL); // nobody wants it any more
    }
  });
}

TGstAudioDeviceOpen::~TGstAudioDeviceOpen() {
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->target = nullptr;
}

int TGstAudioDeviceOpen::Running() { return Threads.Running(); }
