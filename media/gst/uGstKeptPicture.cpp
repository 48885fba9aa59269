#include "media/gst/uGstKeptPicture.h"
#include "media/gst/uGstHandles.h"
#include "platform/uXImagePut.h"

#include <gst/video/video.h>

#include <cstring>

namespace {

constexpr int BandRows = 64;

} // namespace

void TGstKeptPicture::Take(GstElement *sink, const std::string &path, TAreaSize size) {
  Forget();
  GstSample *raw = nullptr;
  g_object_get(sink, "last-sample", &raw, nullptr);
  const std::unique_ptr<GstSample, decltype(&gst_sample_unref)> sample(raw, gst_sample_unref);
  GstBuffer *buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
  GstVideoInfo info;
  if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
    return;
  // Only what the screen takes as it is, at the area's size: the picture is
  // put back without a conversion or a scaling of its own.
  if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx || GST_VIDEO_INFO_WIDTH(&info) != size.Width ||
      GST_VIDEO_INFO_HEIGHT(&info) != size.Height)
    return;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    return;
  const size_t row = static_cast<size_t>(size.Width) * 4;
  FPixels.reset(new uint8_t[row * static_cast<size_t>(size.Height)]); // every byte is written below
  const auto *from = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  for (int y = 0; y < size.Height; ++y)
    std::memcpy(FPixels.get() + row * static_cast<size_t>(y), from + static_cast<ptrdiff_t>(stride) * y, row);
  gst_video_frame_unmap(&frame);
  FPath = path;
  FStamp = StampOf(path);
  FSize = size;
}

bool TGstKeptPicture::Fits(const std::string &path, TAreaSize size) const {
  return FPixels && path == FPath && size == FSize && FStamp && StampOf(path) == FStamp;
}

bool TGstKeptPicture::Show(unsigned long window) const {
  if (!window || !FPixels)
    return false;
  const size_t row = static_cast<size_t>(FSize.Width) * 4;
  return PutBgrxPicture(window, FSize.Width, FSize.Height, BandRows,
                        [this, row](int top, int rows, uint8_t *pixels, int stride) {
                          for (int y = 0; y < rows; ++y)
                            std::memcpy(pixels + static_cast<ptrdiff_t>(stride) * y,
                                        FPixels.get() + row * static_cast<size_t>(top + y), row);
                          return true;
                        });
}

void TGstKeptPicture::Forget() {
  FPixels.reset();
  FPath.clear();
  FStamp.reset();
  FSize = {};
}
