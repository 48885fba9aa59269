// The picture the video output puts on the screen, through real GStreamer on
// the private X server: the colours of the stream's matrix and range, the
// whole area covered, and fine detail shrunk or grown without aliasing.
// The X server of the tests has no Xv adaptor, so the output is ximagesink
// behind the program's own scaler; the picture is read from the sink's last
// image, the one it put into the window.

#include "media/gst/uGstHandles.h"
#include "media/gst/uGstVideoOutput.h"

#include <QTemporaryDir>

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct TSize {
  int width, height;
};

// A picture in the screen's format (BGRx), as the sink holds it.
struct TScreenPicture {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;
  // Blue, green, red of one pixel.
  std::array<int, 3> At(int x, int y) const {
    const uint8_t *pixel = &bytes[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4];
    return {pixel[0], pixel[1], pixel[2]};
  }
};

// Plays one raw I420 frame from `file` into a video output sized `area`,
// pauses on it and returns what the sink shows. `colorimetry` is the
// stream's (GStreamer's colorimetry text).
TScreenPicture ShowFrame(const std::string &file, TSize frame, const char *colorimetry, TSize area) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  TGstVideoOutput output;
  output.SetSize(area.width, area.height);
  const std::string description = "filesrc location=\"" + file + "\" ! rawvideoparse format=i420 width=" +
                                  std::to_string(frame.width) + " height=" + std::to_string(frame.height) +
                                  " framerate=1/1 colorimetry=" + colorimetry + " name=source";
  TGstElement pipeline = SinkFloating(gst_parse_launch(description.c_str(), nullptr));
  EXPECT_TRUE(pipeline);
  if (!pipeline)
    return {};
  gst_bin_add(GST_BIN(pipeline.get()), output.Sink());
  TGstElement source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
  EXPECT_TRUE(gst_element_link(source.get(), output.Sink()));
  gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
  // Waits for the first picture, with a deadline.
  const GstStateChangeReturn state = gst_element_get_state(pipeline.get(), nullptr, nullptr, 20 * GST_SECOND);
  EXPECT_EQ(state, GST_STATE_CHANGE_SUCCESS) << "no picture reached the sink";
  TScreenPicture picture;
  GstSample *sample = nullptr;
  g_object_get(output.Overlay(), "last-sample", &sample, nullptr);
  if (sample) {
    GstVideoInfo info;
    GstVideoFrame shown;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&shown, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
      EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&info), GST_VIDEO_FORMAT_BGRx) << "the X server of the tests is 24-bit";
      picture.width = GST_VIDEO_INFO_WIDTH(&info);
      picture.height = GST_VIDEO_INFO_HEIGHT(&info);
      picture.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&shown, 0);
      const auto *data = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&shown, 0));
      picture.bytes.assign(data, data + static_cast<size_t>(picture.stride) * picture.height);
      gst_video_frame_unmap(&shown);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return picture;
}

// ---------------------------------------------------------------------------
// Colour bars: seven bars of 75 % colour coded with the stream's matrix and
// range; the screen must show the RGB they were made from.

struct TMatrixCase {
  const char *name;
  const char *colorimetry;
  double kr, kb; // the matrix's luma weights of red and blue
  bool fullRange;
  TSize frame, area;
};

// Grey, yellow, cyan, green, magenta, red, blue: red, green, blue in 0..255.
constexpr std::array<std::array<int, 3>, 7> Bars{{
    {191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0}, {191, 0, 191}, {191, 0, 0}, {0, 0, 191}}};

// One I420 frame of the bars, each bar's colour coded as a studio (or full
// range) encoder would with the given matrix.
std::string BarsFrame(const TMatrixCase &c) {
  const int w = c.frame.width, h = c.frame.height;
  std::string y(static_cast<size_t>(w) * h, 0), u(static_cast<size_t>(w / 2) * (h / 2), 0), v(u);
  const double lumaScale = c.fullRange ? 255 : 219, lumaOffset = c.fullRange ? 0 : 16;
  const double chromaScale = c.fullRange ? 255 : 224;
  auto code = [](double value) { return static_cast<char>(std::lround(std::clamp(value, 0.0, 255.0))); };
  for (int x = 0; x < w; ++x) {
    const auto &rgb = Bars[static_cast<size_t>(x * 7 / w)];
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double luma = c.kr * r + (1 - c.kr - c.kb) * g + c.kb * b;
    const double pb = (b - luma) / (2 * (1 - c.kb)), pr = (r - luma) / (2 * (1 - c.kr));
    for (int row = 0; row < h; ++row)
      y[static_cast<size_t>(row) * w + x] = code(lumaOffset + lumaScale * luma);
    if (x % 2 == 0)
      for (int row = 0; row < h / 2; ++row) {
        u[static_cast<size_t>(row) * (w / 2) + x / 2] = code(128 + chromaScale * pb);
        v[static_cast<size_t>(row) * (w / 2) + x / 2] = code(128 + chromaScale * pr);
      }
  }
  return y + u + v;
}

class PictureColours : public ::testing::TestWithParam<TMatrixCase> {};

TEST_P(PictureColours, BarsShowTheColoursTheyWereMadeFrom) {
  const TMatrixCase &c = GetParam();
  QTemporaryDir folder;
  const std::string file = folder.filePath("bars.yuv").toStdString();
  std::ofstream(file, std::ios::binary) << BarsFrame(c);
  const TScreenPicture picture = ShowFrame(file, c.frame, c.colorimetry, c.area);
  ASSERT_EQ(picture.width, c.area.width);
  ASSERT_EQ(picture.height, c.area.height);
  for (size_t bar = 0; bar < Bars.size(); ++bar) {
    // The middle half of the bar, away from the filter's ringing at its edges.
    const int left = static_cast<int>((4 * bar + 1) * picture.width / 28);
    const int right = static_cast<int>((4 * bar + 3) * picture.width / 28);
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = picture.height / 4; y < picture.height * 3 / 4; ++y)
      for (int x = left; x < right; ++x, ++count) {
        const auto bgr = picture.At(x, y);
        for (int channel = 0; channel < 3; ++channel)
          sum[static_cast<size_t>(channel)] += bgr[static_cast<size_t>(2 - channel)];
      }
    for (size_t channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(sum[channel] / count, Bars[bar][channel], 2.0)
          << c.name << ", bar " << bar << ", channel " << "RGB"[channel];
  }
  // The bars reach every edge of the area: no border, no letterbox.
  for (const auto &[x, y] : {std::pair{0, 0}, {picture.width - 1, 0}, {0, picture.height - 1},
                             {picture.width - 1, picture.height - 1}}) {
    const auto bgr = picture.At(x, y);
    EXPECT_GT(std::max({bgr[0], bgr[1], bgr[2]}), 150) << c.name << ": black at " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, PictureColours,
    ::testing::Values(TMatrixCase{"BT601", "bt601", 0.299, 0.114, false, {720, 576}, {640, 480}},
                      TMatrixCase{"BT709", "bt709", 0.2126, 0.0722, false, {1280, 720}, {1042, 760}},
                      TMatrixCase{"BT709_grown", "bt709", 0.2126, 0.0722, false, {640, 360}, {1042, 760}},
                      // range 0..255 with the BT.601 matrix, as JPEG-style streams carry
                      TMatrixCase{"BT601_full_range", "1:4:0:0", 0.299, 0.114, true, {720, 576}, {800, 600}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Zone plate: rings of rising frequency up to the finest the frame holds.
// Shrunk or grown into the area, the screen picture must match the same
// frame scaled by ffmpeg's Lanczos filter (structural similarity, ffmpeg's
// ssim filter); a scaler that aliases draws false rings where the reference
// is smooth grey.

struct TScaleCase {
  const char *name;
  TSize frame, area;
};

// Runs a shell command, returning what it wrote to stdout and stderr.
std::string RunCommand(const std::string &command) {
  std::string output;
  if (FILE *pipe = popen((command + " 2>&1").c_str(), "r")) {
    std::array<char, 4096> chunk{};
    while (size_t read = fread(chunk.data(), 1, chunk.size(), pipe))
      output.append(chunk.data(), read);
    pclose(pipe);
  }
  return output;
}

std::string SizeText(TSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

class PictureScaling : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(PictureScaling, ZonePlateMatchesLanczos) {
  const TScaleCase &c = GetParam();
  QTemporaryDir folder;
  const std::string plate = folder.filePath("plate.yuv").toStdString();
  const std::string shown = folder.filePath("shown.bgr0").toStdString();
  // Phase pi*r^2/(2R): the local frequency reaches half a cycle per pixel
  // (the finest there is) at the corners, R from the centre.
  const double cx = c.frame.width / 2.0, cy = c.frame.height / 2.0, corner = std::hypot(cx, cy);
  char rings[256];
  std::snprintf(rings, sizeof rings, "128+100*cos(PI*((X-%.1f)*(X-%.1f)+(Y-%.1f)*(Y-%.1f))/(2*%.1f))", cx, cx, cy,
                cy, corner);
  RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=gray:s=" + SizeText(c.frame) +
      ":d=1 -vf \"format=gray,geq=lum='" + rings + "',format=yuv420p\" -frames:v 1 -f rawvideo " + plate);

  const TScreenPicture picture = ShowFrame(plate, c.frame, "bt709", c.area);
  ASSERT_EQ(picture.width, c.area.width);
  ASSERT_EQ(picture.height, c.area.height);
  std::ofstream out(shown, std::ios::binary);
  for (int y = 0; y < picture.height; ++y)
    out.write(reinterpret_cast<const char *>(&picture.bytes[static_cast<size_t>(y) * picture.stride]),
              picture.width * 4);
  out.close();

  const std::string report =
      RunCommand("ffmpeg -hide_banner -nostats -f rawvideo -pix_fmt bgr0 -s " + SizeText(c.area) + " -i " + shown +
          " -f rawvideo -pix_fmt yuv420p -s " + SizeText(c.frame) + " -i " + plate + " -lavfi \"[1]scale=" +
          std::to_string(c.area.width) + ":" + std::to_string(c.area.height) +
          ":flags=lanczos,format=rgb24[ref];[0]format=rgb24[ours];[ours][ref]ssim\" -f null -");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(report, found, std::regex("All:([0-9.]+)"))) << report;
  // mpv's picture reaches 0.998 here; a two-tap bilinear scaler 0.71.
  EXPECT_GE(std::stod(found[1]), 0.993) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureScaling,
                         ::testing::Values(TScaleCase{"shrunk", {1920, 1080}, {1042, 760}},
                                           TScaleCase{"grown", {720, 576}, {1042, 760}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
