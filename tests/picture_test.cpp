// The picture the video output puts on the screen, through real GStreamer on
// the private X server: the colours of the stream's matrix and range, the
// whole area covered, and fine detail shrunk or grown without aliasing.
// The X server of the tests has no Xv adaptor, so the output is ximagesink
// behind the program's own scaler; the picture is read from the sink's last
// image, the one it put into the window.

#include "media/gst/uGstDecoderSetup.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstHandles.h"
#include "media/gst/uGstVideoOutput.h"
#include "media/picture/uGstPictureScaler.h"
#include "media/picture/uPictureOrientation.h"
#include "playback/uVTRDisplayReSize.h"

#include <QTemporaryDir>

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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

// Waits for the pipeline's first picture (with a deadline) and returns what
// the output's sink shows.
TScreenPicture PrerolledPicture(GstElement *pipeline, const TGstVideoOutput &output) {
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  const GstStateChangeReturn state = gst_element_get_state(pipeline, nullptr, nullptr, 20 * GST_SECOND);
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
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return picture;
}

void InitializeGStreamer() {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
}

// Plays one raw I420 frame from `file` into a video output sized `area`,
// pauses on it and returns what the sink shows. `colorimetry` is the
// stream's (GStreamer's colorimetry text).
TScreenPicture ShowFrame(const std::string &file, TSize frame, const char *colorimetry, TSize area) {
  InitializeGStreamer();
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
  return PrerolledPicture(pipeline.get(), output);
}

std::string Media(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

// Plays a media file (of the test media) as the graph plays it: playbin
// with its decoders set up alike and nothing converting in front of the
// output, which converts by itself. Paused on the first picture, in an area.
TScreenPicture ShowFile(const std::string &name, TSize area) {
  InitializeGStreamer();
  TGstVideoOutput output;
  output.SetSize(area.width, area.height);
  TGstElement playbin = MakeElement("playbin");
  TGChars uri(gst_filename_to_uri(Media(name).c_str(), nullptr));
  TGstElement silent = MakeElement("fakesink");
  guint flags = 0;
  g_object_get(playbin.get(), "flags", &flags, nullptr);
  flags = (flags | play_flag::NativeVideo) & ~(play_flag::Text | play_flag::SoftColorBalance);
  g_object_set(playbin.get(), "uri", uri.get(), "video-sink", output.Sink(), "audio-sink", silent.get(),
               "force-aspect-ratio", FALSE, "flags", flags, nullptr);
  SetUpDecodersOf(playbin.get(), output.ConvertsItself());
  return PrerolledPicture(playbin.get(), output);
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
using TBarLevels = std::array<std::array<int, 3>, 7>;
constexpr TBarLevels Bars{{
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

// The seven bars show `levels` (red, green, blue) within `tolerance`, in the
// middle half of each bar, away from the filter's ringing at its edges.
void ExpectBars(const TScreenPicture &picture, const TBarLevels &levels, double tolerance, const std::string &name) {
  for (size_t bar = 0; bar < levels.size(); ++bar) {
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
      EXPECT_NEAR(sum[channel] / std::max(count, 1), levels[bar][channel], tolerance)
          << name << ", bar " << bar << ", channel " << "RGB"[channel];
  }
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
  ExpectBars(picture, Bars, 2.0, c.name);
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

// ---------------------------------------------------------------------------
// The formats decoders hand over besides planar YUV: RGB and BGR of every
// depth, with and without alpha, palettes, planar RGB, deep YUV and grey,
// from the codecs of old AVIs and captures (and one format only GStreamer's
// converter reads, 16-bit RGBA from PNG). Each file holds the seven bars;
// each must show them, scaled into the area, within three levels.

struct TFileCase {
  const char *name;
  const char *file;
  bool grey; // bars of grey 16 + 32 n instead of the coloured ones
};

TBarLevels Greys() {
  TBarLevels levels{};
  for (size_t bar = 0; bar < levels.size(); ++bar)
    levels[bar].fill(static_cast<int>(16 + 32 * bar));
  return levels;
}

class PictureFiles : public ::testing::TestWithParam<TFileCase> {};

TEST_P(PictureFiles, BarsShowTheirLevels) {
  const TFileCase &c = GetParam();
  const TSize area{336, 192};
  const TScreenPicture picture = ShowFile(c.file, area);
  ASSERT_EQ(picture.width, area.width) << "nothing shown";
  ASSERT_EQ(picture.height, area.height);
  ExpectBars(picture, c.grey ? Greys() : Bars, 3.0, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, PictureFiles,
    ::testing::Values(TFileCase{"msvideo1_RGB15", "bars-msvideo1.avi", false},
                      TFileCase{"huffyuv_BGRx", "bars-huffyuv-rgb24.avi", false},
                      TFileCase{"huffyuv_BGRA", "bars-huffyuv-bgra.avi", false},
                      TFileCase{"raw_BGRA", "bars-raw-bgra.avi", false},
                      TFileCase{"raw_RGB24", "bars-raw-rgb24.avi", false},
                      TFileCase{"zmbv_RGB565", "bars-zmbv-rgb565.avi", false},
                      TFileCase{"zmbv_palette", "bars-zmbv-pal8.avi", false},
                      TFileCase{"png_RGB", "bars-png.avi", false},
                      TFileCase{"png_RGBA64", "bars-png-rgba64.avi", false},
                      TFileCase{"h264_planar_RGB", "bars-h264-gbrp.mkv", false},
                      TFileCase{"ffv1_planar_RGB_10bit", "bars-ffv1-gbrp10.avi", false},
                      TFileCase{"cinepak", "bars-cinepak.avi", false},
                      TFileCase{"qtrle_MOV", "bars-qtrle.mov", false},
                      TFileCase{"ffv1_YUV444_12bit", "bars-ffv1-yuv444p12.avi", false},
                      TFileCase{"ffv1_grey_16bit", "greys-ffv1-gray16.avi", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The colour range a stream states wins over its container's: an MP4 whose
// colr box GStreamer reads as limited range while the H.264 stream says full
// (a phone's), and the same stream in Matroska, raw, and stated limited
// throughout.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PictureFiles,
    ::testing::Values(TFileCase{"MP4_full_range", "bars-fullrange.mp4", false},
                      TFileCase{"MKV_full_range", "bars-fullrange.mkv", false},
                      TFileCase{"raw_H264_full_range", "bars-fullrange.h264", false},
                      TFileCase{"MP4_limited_range", "bars-limitedrange.mp4", false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// libswscale's vector code reads on past a row's last pixel, and zimg's
// wants its rows aligned. A picture at the very end of memory that is not
// picture memory (a demuxer's, or a decoder's own), the page after it
// unreadable: the scaler must read nothing past it, or the test dies. Odd
// sizes, so that no row ends on a vector's boundary and no plane starts on
// one.

struct TGuardedCase {
  const char *name;
  GstVideoFormat format;
  TSize frame;
};

// Memory of `size` bytes whose end touches a page nobody may read.
class TGuardedMemory {
public:
  explicit TGuardedMemory(size_t size) : FPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    FSpan = (size + FPage - 1) / FPage * FPage;
    void *region = mmap(nullptr, FSpan + FPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FRegion = region == MAP_FAILED ? nullptr : static_cast<uint8_t *>(region);
    if (FRegion)
      mprotect(FRegion + FSpan, FPage, PROT_NONE);
    FData = FRegion ? FRegion + FSpan - size : nullptr;
  }
  ~TGuardedMemory() {
    if (FRegion)
      munmap(FRegion, FSpan + FPage);
  }
  TGuardedMemory(const TGuardedMemory &) = delete;
  TGuardedMemory &operator=(const TGuardedMemory &) = delete;
  uint8_t *Data() const { return FData; }

private:
  size_t FPage, FSpan = 0;
  uint8_t *FRegion = nullptr, *FData = nullptr;
};

class PictureReads : public ::testing::TestWithParam<TGuardedCase> {};

TEST_P(PictureReads, NothingPastThePictureIsRead) {
  const TGuardedCase &c = GetParam();
  InitializeGStreamer();
  GstVideoInfo info;
  ASSERT_TRUE(gst_video_info_set_format(&info, c.format, static_cast<guint>(c.frame.width),
                                        static_cast<guint>(c.frame.height)));
  TGuardedMemory memory(GST_VIDEO_INFO_SIZE(&info));
  ASSERT_TRUE(memory.Data());
  // Every byte 0x80: mid grey in each of these formats.
  std::memset(memory.Data(), 0x80, GST_VIDEO_INFO_SIZE(&info));

  TGstVideoOutput output;
  const TSize area{40, 30};
  output.SetSize(area.width, area.height);
  TGstElement pipeline = SinkFloating(gst_pipeline_new(nullptr));
  TGstElement source = MakeElement("appsrc");
  TGstCaps caps(gst_video_info_to_caps(&info));
  g_object_set(source.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, nullptr);
  gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), output.Sink(), nullptr);
  ASSERT_TRUE(gst_element_link(source.get(), output.Sink()));
  GstBuffer *picture = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, memory.Data(),
                                                   GST_VIDEO_INFO_SIZE(&info), 0, GST_VIDEO_INFO_SIZE(&info),
                                                   nullptr, nullptr);
  GST_BUFFER_PTS(picture) = 0;
  GstFlowReturn pushed = GST_FLOW_ERROR;
  g_signal_emit_by_name(source.get(), "push-buffer", picture, &pushed);
  gst_buffer_unref(picture);
  ASSERT_EQ(pushed, GST_FLOW_OK);
  const TScreenPicture shown = PrerolledPicture(pipeline.get(), output);
  ASSERT_EQ(shown.width, area.width) << c.name << ": nothing shown";
  const auto bgr = shown.At(area.width / 2, area.height / 2);
  for (int channel : bgr)
    EXPECT_NEAR(channel, 129, 8) << c.name << ": mid grey";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureReads,
    ::testing::Values(TGuardedCase{"RGB24", GST_VIDEO_FORMAT_RGB, {5, 3}},
                      TGuardedCase{"BGRx", GST_VIDEO_FORMAT_BGRx, {17, 9}},
                      TGuardedCase{"NV12", GST_VIDEO_FORMAT_NV12, {17, 9}},
                      TGuardedCase{"I420", GST_VIDEO_FORMAT_I420, {17, 9}},
                      TGuardedCase{"Y444", GST_VIDEO_FORMAT_Y444, {17, 9}},
                      TGuardedCase{"YUY2", GST_VIDEO_FORMAT_YUY2, {17, 9}},
                      TGuardedCase{"GRAY16", GST_VIDEO_FORMAT_GRAY16_LE, {5, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Phone videos: a portrait picture (red, green / blue, white quarters)
// stored turned, with the track matrix that turns it back. In each display
// mode's area the picture is upright, stretched to the area.

// Red, green (lime), blue, white: the picture's quarters, reading order.
constexpr std::array<std::array<int, 3>, 4> Quarters{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

void ExpectUpright(const TScreenPicture &picture, const std::string &name) {
  for (size_t quarter = 0; quarter < Quarters.size(); ++quarter) {
    const int x = picture.width * static_cast<int>(1 + 2 * (quarter % 2)) / 4;
    const int y = picture.height * static_cast<int>(1 + 2 * (quarter / 2)) / 4;
    const auto bgr = picture.At(x, y);
    for (size_t channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(bgr[2 - channel], Quarters[quarter][channel], 40)
          << name << ", quarter " << quarter << ", channel " << "RGB"[channel];
  }
}

struct TTurnedCase {
  const char *name;
  const char *file;
  uint8_t mode; // display mode: 0 4:3, 1 16:9, 2 the whole client area
};

class PictureTurned : public ::testing::TestWithParam<TTurnedCase> {};

TEST_P(PictureTurned, ShowsUprightInTheDisplayModesArea) {
  const TTurnedCase &c = GetParam();
  const QSize size = VideoAreaSize(c.mode, 560, 420);
  const TSize area{size.width(), size.height()};
  ASSERT_GT(area.width, 0);
  ASSERT_GT(area.height, 0);
  const TScreenPicture picture = ShowFile(c.file, area);
  ASSERT_EQ(picture.width, area.width) << "nothing shown";
  ASSERT_EQ(picture.height, area.height);
  ExpectUpright(picture, c.name);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureTurned,
                         ::testing::Values(TTurnedCase{"clockwise90_4to3", "turned-90.mp4", 0},
                                           TTurnedCase{"clockwise90_16to9", "turned-90.mp4", 1},
                                           TTurnedCase{"clockwise90_whole", "turned-90.mp4", 2},
                                           TTurnedCase{"turned180_4to3", "turned-180.mp4", 0},
                                           TTurnedCase{"turned180_16to9", "turned-180.mp4", 1},
                                           TTurnedCase{"turned180_whole", "turned-180.mp4", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every orientation GStreamer names, on a plane of 3 x 2 samples
// (a b c / d e f), against the picture turned by hand.
TEST(PictureOrientation, EachTagTurnsAsItSays) {
  const std::string stored = "abcdef";
  const std::pair<const char *, std::string> cases[] = {
      {"rotate-0", "abcdef"},        {"rotate-90", "daebfc"},        {"rotate-180", "fedcba"},
      {"rotate-270", "cfbead"},      {"flip-rotate-0", "cbafed"},    {"flip-rotate-90", "adbecf"},
      {"flip-rotate-180", "defabc"}, {"flip-rotate-270", "fcebda"},
  };
  for (const auto &[tag, expected] : cases) {
    const std::optional<TOrientation> orientation = OrientationFromTag(tag);
    ASSERT_TRUE(orientation) << tag;
    const bool sideways = SwapsAxes(*orientation);
    std::string turned(6, '?');
    OrientPlane(*orientation, reinterpret_cast<const uint8_t *>(stored.data()), 3, 3, 2, 1,
                reinterpret_cast<uint8_t *>(turned.data()), sideways ? 2 : 3);
    EXPECT_EQ(turned, expected) << tag;
  }
  EXPECT_FALSE(OrientationFromTag("rotate-45"));
}

} // namespace
