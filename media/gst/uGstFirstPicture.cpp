#include "media/gst/uGstFirstPicture.h"
#include "media/gst/uGstBusPump.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstLowPriorityThreads.h"
#include "media/gst/uGstStreamRange.h"
#include "media/picture/uGstPictureScaler.h"
#include "platform/uFreedMemory.h"
#include "platform/uXImagePut.h"

#include <gst/video/video.h>

#include <QMetaObject>

#include <algorithm>
#include <string>
#include <memory>

namespace {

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
} // namespace

void TGstFirstPicture::TSampleUnref::operator()(GstSample *sample) const { gst_sample_unref(sample); }

TGstFirstPicture::TGstFirstPicture(const std::string &path, int width, int height, TDone done)
    : FDone(std::move(done)) {
  try {
    Start(path, width, height);
  } catch (...) {
    Stop();
    // Reported as any other failure, from the event loop: the caller is
    // still inside its own call here.
    QMetaObject::invokeMethod(this, [this] { Finish(false); }, Qt::QueuedConnection);
  }
}

void TGstFirstPicture::Start(const std::string &path, int width, int height) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  GError *raw = nullptr;
  TGChars uri(gst_filename_to_uri(path.c_str(), &raw));
  TGError error(raw);
  if (!uri || width <= 0 || height <= 0)
    throw std::runtime_error("no picture to make");
  FThreads = MakeLowPriorityTaskPool();
  FPipeline = MakeElement("playbin");
  TGstElement output = MakePictureOutput(width, height, FSink);
  // The picture alone, as decoded: the output converts it once. Without an
  // audio sink of its own, playbin still looks for one for a file with sound
  // (every audio sink plug-in of the system, OpenAL and OSS with their
  // libraries, loaded and opened in turn): a sink that takes nothing.
  TGstElement silent = MakeElement("fakesink");
  g_object_set(silent.get(), "sync", FALSE, nullptr);
  g_object_set(FPipeline.get(), "uri", uri.get(), "video-sink", output.get(), "audio-sink", silent.get(), "flags",
               play_flag::Video | play_flag::NativeVideo, nullptr);
  g_signal_connect(FPipeline.get(), "element-setup", G_CALLBACK(OnElementSetup), nullptr);
  GstTaskPool *pool = FThreads.get(); // lives until the pipeline is stopped
  FPump = std::make_unique<TGstBusPump>(
      FPipeline.get(), [this](GstMessage *message) { OnMessage(message); },
      [pool](GstMessage *message) { MoveNewTaskToPool(message, pool); });
  if (gst_element_set_state(FPipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
    throw std::runtime_error("the file does not start");
}

TGstFirstPicture::~TGstFirstPicture() { Stop(); }

void TGstFirstPicture::Stop() {
  if (FPipeline)
    gst_element_set_state(FPipeline.get(), GST_STATE_NULL); // joins its threads
  FPump.reset();
  FSink.reset();
  FPipeline.reset();
  FThreads.reset();
}

void TGstFirstPicture::OnMessage(GstMessage *message) {
  const bool prerolled =
      GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT(FPipeline.get());
  if (FFinishing || (!prerolled && GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR))
    return;
  // Not here: the pump is draining its bus, and Finish frees it.
  FFinishing = true;
  QMetaObject::invokeMethod(this, [this, prerolled] { Finish(prerolled); }, Qt::QueuedConnection);
}

void TGstFirstPicture::Finish(bool decoded) {
  if (decoded && FSink) {
    GstSample *last = nullptr;
    g_object_get(FSink.get(), "last-sample", &last, nullptr);
    FPicture.reset(last);
  }
  Stop();
  // The decoder's pictures are gone with its pipeline; only the one kept
  // stays in memory.
  ReturnFreedMemory();
  TDone done = std::move(FDone);
  if (done)
    done(Decoded()); // may end this object: nothing after it
}

bool TGstFirstPicture::Show(unsigned long window) const {
  if (!FPicture)
    return false;
  GstVideoInfo info;
  GstBuffer *buffer = gst_sample_get_buffer(FPicture.get());
  if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(FPicture.get())))
    return false;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    return false;
  // The screen's pixels a band of rows at a time, a small buffer that stays
  // in the cache, put together off the screen and drawn whole.
  constexpr int BandRows = 64;
  const bool shown = PutBgrxPicture(
      window, GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), BandRows,
      [&frame](int top, int rows, uint8_t *pixels, int stride) {
        return ConvertPictureToBgrx(frame, top, rows, pixels, stride);
      });
  gst_video_frame_unmap(&frame);
  return shown;
}
