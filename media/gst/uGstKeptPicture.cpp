/*
 * Holds one drawn picture outside the pipeline and puts it into a window again on request. Take
 * fills either the planes or the pixels, and records the path, file stamp and size they belong to;
 * Fits compares those three, and Show draws whichever form is there. Both forms reach the window
 * through PutBgrxPicture, with a callback that fills the rows asked for.
 */
#include "media/gst/uGstKeptPicture.h"
#include "media/gst/uGstHandles.h"
#include "media/picture/uGstPictureScaler.h"
#include "platform/uXImagePut.h"

#include <gst/video/video.h>

#include <cstring>

namespace {

// The screen's pixels are put together a band of rows at a time, in a small
// buffer that stays in the cache, off the screen, and drawn whole.
constexpr int BandRows = 64;

// A null sample, or caps that cannot be read as video, count as the wrong size, so Take can pass
// its copy on unchecked.
bool HasSize(GstSample *sample, TAreaSize size) {
  GstVideoInfo info;
  return sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
         GST_VIDEO_INFO_WIDTH(&info) == size.Width && GST_VIDEO_INFO_HEIGHT(&info) == size.Height;
}

} // namespace

bool ShowPlanarPicture(GstSample *planes, unsigned long window) {
  GstVideoInfo info;
  GstBuffer *buffer = planes ? gst_sample_get_buffer(planes) : nullptr;
  if (!window || !buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(planes)))
    return false;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    return false;
  // The callback reads the mapped planes, so the result is held until the frame is unmapped.
  const bool shown = PutBgrxPicture(window, GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame), BandRows,
                                    [&frame](int top, int rows, uint8_t *pixels, int stride) {
                                      return ConvertPictureToBgrx(frame, top, rows, pixels, stride);
                                    });
  gst_video_frame_unmap(&frame);
  return shown;
}

void TGstKeptPicture::Take(GstElement *scaler, GstElement *sink, const std::string &path, TAreaSize size) {
  Forget();
  // Set before TakePixels, which checks the sink's sample against FSize and sizes its copy by it.
  FSize = size;
  // A shared_ptr runs its deleter on a null pointer too, which SampleUnref lets pass.
  FPlanes.reset(CopyShownPlanes(scaler), gst_handles::SampleUnref{});
  if (!HasSize(FPlanes.get(), size))
    FPlanes.reset();
  if (!FPlanes && !TakePixels(sink)) {
    Forget();
    return;
  }
  FPath = path;
  FStamp = StampOf(path);
}

bool TGstKeptPicture::TakePixels(GstElement *sink) {
  GstSample *raw = nullptr;
  // g_object_get hands over a reference of its own, which the TGstSample below gives back on every
  // return.
  g_object_get(sink, "last-sample", &raw, nullptr);
  const TGstSample sample(raw);
  GstBuffer *buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
  GstVideoInfo info;
  if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
    return false;
  // Only what the screen takes as it is, at the area's size: the picture is
  // put back without a conversion or a scaling of its own.
  if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx || !HasSize(sample.get(), FSize))
    return false;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    return false;
  // Rows are kept without padding, while the frame's stride may be longer, hence the copy row by
  // row: at 1042x760 a row is 4168 bytes and the whole 3167680.
  const size_t row = static_cast<size_t>(FSize.Width) * 4;
  FPixels.reset(new uint8_t[row * static_cast<size_t>(FSize.Height)]); // every byte is written below
  const auto *from = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  for (int y = 0; y < FSize.Height; ++y)
    std::memcpy(FPixels.get() + row * static_cast<size_t>(y), from + static_cast<ptrdiff_t>(stride) * y, row);
  gst_video_frame_unmap(&frame);
  return true;
}

// The file is looked at last, only when all else matches. An empty stamp never fits, even if the
// file still gives none.
bool TGstKeptPicture::Fits(const std::string &path, TAreaSize size) const {
  return (FPlanes || FPixels) && path == FPath && size == FSize && FStamp && StampOf(path) == FStamp;
}

bool TGstKeptPicture::Show(unsigned long window) const {
  if (FPlanes)
    return ShowPlanarPicture(FPlanes.get(), window);
  if (!window || !FPixels)
    return false;
  const size_t row = static_cast<size_t>(FSize.Width) * 4;
  return PutBgrxPicture(window, FSize.Width, FSize.Height, BandRows,
                        [this, row](int top, int rows, uint8_t *pixels, int stride) {
                          // Row y of the band is row top + y of the picture: with top 64, the
                          // first one starts 64 * row bytes into FPixels.
                          for (int y = 0; y < rows; ++y)
                            std::memcpy(pixels + static_cast<ptrdiff_t>(stride) * y,
                                        FPixels.get() + row * static_cast<size_t>(top + y), row);
                          return true;
                        });
}

void TGstKeptPicture::Forget() {
  FPlanes.reset();
  FPixels.reset();
  FPath.clear();
  FStamp.reset();
  FSize = {};
}
