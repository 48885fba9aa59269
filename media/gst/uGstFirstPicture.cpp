#include "media/gst/uGstFirstPicture.h"
#include "media/gst/uGstDetachedWork.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstHandles.h"
#include "media/gst/uGstKeptPicture.h"
#include "media/gst/uGstStreamRange.h"
#include "media/picture/uGstPictureScaler.h"
#include "platform/uFileSystem.h"
#include "platform/uFreedMemory.h"

#include <gst/video/video.h>

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// Owned jointly by the object and its thread: the object only clears
// `target` (under the lock) and raises `abandoned` when it goes, and the
// thread hands its result only to a target that is still there. Qt drops a
// call queued to a target deleted before the call runs.
struct TGstFirstPicture::TShared {
  std::mutex lock;
  TGstFirstPicture *target = nullptr;
  std::atomic<bool> abandoned{false};
};

struct TGstFirstPicture::TResult {
  std::shared_ptr<GstSample> Picture; // null: none
  std::optional<TFileStamp> Stamp;
};

namespace {

TGstDetachedWork Threads;

// How often a preparation waiting for its picture looks whether it was
// abandoned, so that it stops decoding for nobody.
constexpr GstClockTime AbandonCheck = 50 * GST_MSECOND;

// Scaled and stretched to the area by the scaler the video output uses, and
// kept in its planar YUV (1.5 bytes a pixel for 4:2:0, against 4 as the
// screen's RGB): converted when it is shown, by the output's own conversion,
// so the picture the output then draws is the same to the pixel. Held by a
// sink that keeps its last (the prerolled) picture.
TGstElement MakePictureOutput(int width, int height, TGstElement &sink) {
  TGstElement bin = SinkFloating(gst_bin_new("first-picture"));
  TGstElement convert = MakePictureScaler();
  TGstElement size = MakeElement("capsfilter");
  sink = MakeElement("fakesink");
  const std::string planar = "video/x-raw, format=(string){ I420, Y42B, Y444 }, width=(int)" +
                             std::to_string(width) + ", height=(int)" + std::to_string(height) +
                             ", pixel-aspect-ratio=(fraction)1/1";
  TGstCaps caps(gst_caps_from_string(planar.c_str()));
  g_object_set(size.get(), "caps", caps.get(), nullptr);
  g_object_set(sink.get(), "enable-last-sample", TRUE, "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(bin.get()), convert.get(), size.get(), sink.get(), nullptr);
  gst_element_link_many(convert.get(), size.get(), sink.get(), nullptr);
  TGstPad target(gst_element_get_static_pad(convert.get(), "sink"));
  gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
  return bin;
}

// One decoding thread: the picture is one frame, and the decoder keeps less
// memory without frame threads. The stream's colour range as the playback
// takes it.
void OnElementSetup(GstElement *, GstElement *element, gpointer) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads") &&
      FactoryNameOf(element).starts_with("avdec_"))
    g_object_set(element, "max-threads", 1, nullptr);
  TakeRangeFromStream(element);
}

// playbin up to the picture output, for the file's picture alone.
TGstElement MakePipeline(const std::string &path, int width, int height, TGstElement &sink) {
  GError *raw = nullptr;
  TGChars uri(gst_filename_to_uri(path.c_str(), &raw));
  TGError error(raw);
  if (!uri)
    return {};
  TGstElement pipeline = MakeElement("playbin");
  TGstElement output = MakePictureOutput(width, height, sink);
  // The picture alone, as decoded: the output converts it once. Without an
  // audio sink of its own, playbin still looks for one for a file with sound
  // (every audio sink plug-in of the system, OpenAL and OSS with their
  // libraries, loaded and opened in turn): a sink that takes nothing.
  TGstElement silent = MakeElement("fakesink");
  g_object_set(silent.get(), "sync", FALSE, nullptr);
  g_object_set(pipeline.get(), "uri", uri.get(), "video-sink", output.get(), "audio-sink", silent.get(), "flags",
               play_flag::Video | play_flag::NativeVideo, nullptr);
  g_signal_connect(pipeline.get(), "element-setup", G_CALLBACK(OnElementSetup), nullptr);
  return pipeline;
}

// Waits until the pipeline has its first picture (true), fails, or the
// preparation is abandoned.
bool WaitForPreroll(GstElement *pipeline, const std::atomic<bool> &abandoned) {
  const TGstBus bus(gst_element_get_bus(pipeline));
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
  while (!abandoned.load()) {
    const TGstMessage message(gst_bus_timed_pop_filtered(bus.get(), AbandonCheck, wanted));
    if (!message)
      continue;
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
      return false;
    if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(pipeline))
      return true;
  }
  return false;
}

// The file's first picture, or none; the whole pipeline is made, run and
// ended here, on the calling thread.
std::shared_ptr<GstSample> DecodeFirstPicture(const std::string &path, int width, int height,
                                              const std::atomic<bool> &abandoned) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  TGstElement sink;
  const TGstElement pipeline = MakePipeline(path, width, height, sink);
  if (!pipeline)
    return nullptr;
  std::shared_ptr<GstSample> picture;
  if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
      WaitForPreroll(pipeline.get(), abandoned)) {
    GstSample *last = nullptr;
    g_object_get(sink.get(), "last-sample", &last, nullptr);
    picture.reset(last, gst_handles::SampleUnref{});
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL); // joins its threads
  return picture;
}

} // namespace

void TGstFirstPicture::Prepare(const std::shared_ptr<TShared> &shared, const std::string &path, int width,
                               int height) {
  TResult result;
  // Only a regular file: the open of a named pipe or a device may never
  // return, and playback refuses them the same way.
  if (FileExists(path))
    result.Stamp = StampOf(path);
  if (result.Stamp) {
    try {
      result.Picture = DecodeFirstPicture(path, width, height, shared->abandoned);
    } catch (...) {
      // No picture: reported as any other file that gives none.
    }
    // The decoder's pictures are gone with its pipeline; only the one kept
    // stays in memory (about 15 MB less of it for a 1080p file). Here, not
    // on the user-interface thread: the trim holds the allocator's locks.
    ReturnFreedMemory();
  }
  std::lock_guard<std::mutex> guard(shared->lock);
  if (TGstFirstPicture *target = shared->target)
    QMetaObject::invokeMethod(target, [target, result] { target->Take(result); }, Qt::QueuedConnection);
}

TGstFirstPicture::TGstFirstPicture(const std::string &path, int width, int height, TDone done)
    : FShared(std::make_shared<TShared>()), FDone(std::move(done)) {
  FShared->target = this;
  if (width <= 0 || height <= 0) {
    QMetaObject::invokeMethod(this, [this] { Take({}); }, Qt::QueuedConnection);
    return;
  }
  // Detached: nothing ever waits for an open or a read that may not return.
  // Its threads keep the ordinary priority: lowered, they were starved on a
  // busy machine while holding what the playback shares (the allocator's
  // arenas, GStreamer's registry while elements are plugged), and the
  // playback measured no smoother for it.
  try {
    Threads.Run("pravon-prepare",
                [shared = FShared, path, width, height] { Prepare(shared, path, width, height); });
  } catch (const std::system_error &) {
    QMetaObject::invokeMethod(this, [this] { Take({}); }, Qt::QueuedConnection);
  }
}

TGstFirstPicture::~TGstFirstPicture() {
  FShared->abandoned = true;
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->target = nullptr;
}

int TGstFirstPicture::Running() { return Threads.Running(); }

void TGstFirstPicture::Take(const TResult &result) {
  FPicture = result.Picture;
  FStamp = result.Stamp;
  TDone done = std::move(FDone);
  if (done)
    done(Decoded()); // may end this object: nothing after it
}

bool TGstFirstPicture::Show(unsigned long window) const { return ShowPlanarPicture(FPicture.get(), window); }
