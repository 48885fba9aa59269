#include "media/picture/uPictureFormats.h"

#include "media/gst/uGstHandles.h"

#include <array>

namespace {

// Short names for the table's third column. Deeper samples get the 8-bit form of their
// subsampling, so I422_10LE goes to Y42B. 4:1:1 and 4:1:0 have no form of their own here and go to
// I420. RGB entries leave the column out and so keep the default, GST_VIDEO_FORMAT_UNKNOWN.
constexpr GstVideoFormat To420 = GST_VIDEO_FORMAT_I420, To422 = GST_VIDEO_FORMAT_Y42B,
                         To444 = GST_VIDEO_FORMAT_Y444, ToGrey = GST_VIDEO_FORMAT_GRAY8;

// What the decoders hand over (every format gst-libav's decoders make, and
// those of the other decoders that libswscale reads): YUV and grey by their
// subsampling, RGB, BGR, their alpha and padded forms, palettes.
constexpr std::array PictureFormats{
    TPictureFormat{GST_VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P, To420},
    TPictureFormat{GST_VIDEO_FORMAT_YV12, AV_PIX_FMT_YUV420P, To420, true},
    TPictureFormat{GST_VIDEO_FORMAT_Y42B, AV_PIX_FMT_YUV422P, To422},
    TPictureFormat{GST_VIDEO_FORMAT_Y444, AV_PIX_FMT_YUV444P, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y41B, AV_PIX_FMT_YUV411P, To420},
    TPictureFormat{GST_VIDEO_FORMAT_YUV9, AV_PIX_FMT_YUV410P, To420},
    TPictureFormat{GST_VIDEO_FORMAT_YVU9, AV_PIX_FMT_YUV410P, To420, true},
    TPictureFormat{GST_VIDEO_FORMAT_A420, AV_PIX_FMT_YUVA420P, To420},
    TPictureFormat{GST_VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12, To420},
    TPictureFormat{GST_VIDEO_FORMAT_NV21, AV_PIX_FMT_NV21, To420},
    TPictureFormat{GST_VIDEO_FORMAT_NV16, AV_PIX_FMT_NV16, To422},
    TPictureFormat{GST_VIDEO_FORMAT_NV24, AV_PIX_FMT_NV24, To444},
    TPictureFormat{GST_VIDEO_FORMAT_YUY2, AV_PIX_FMT_YUYV422, To422},
    TPictureFormat{GST_VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422, To422},
    TPictureFormat{GST_VIDEO_FORMAT_YVYU, AV_PIX_FMT_YVYU422, To422},
    TPictureFormat{GST_VIDEO_FORMAT_IYU1, AV_PIX_FMT_UYYVYY411, To420},
    TPictureFormat{GST_VIDEO_FORMAT_I420_10LE, AV_PIX_FMT_YUV420P10LE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_I420_10BE, AV_PIX_FMT_YUV420P10BE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_I420_12LE, AV_PIX_FMT_YUV420P12LE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_I420_12BE, AV_PIX_FMT_YUV420P12BE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_I422_10LE, AV_PIX_FMT_YUV422P10LE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_I422_10BE, AV_PIX_FMT_YUV422P10BE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_I422_12LE, AV_PIX_FMT_YUV422P12LE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_I422_12BE, AV_PIX_FMT_YUV422P12BE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_10LE, AV_PIX_FMT_YUV444P10LE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_10BE, AV_PIX_FMT_YUV444P10BE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_12LE, AV_PIX_FMT_YUV444P12LE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_12BE, AV_PIX_FMT_YUV444P12BE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_16LE, AV_PIX_FMT_YUV444P16LE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_Y444_16BE, AV_PIX_FMT_YUV444P16BE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_A420_10LE, AV_PIX_FMT_YUVA420P10LE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_A420_10BE, AV_PIX_FMT_YUVA420P10BE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_A422_10LE, AV_PIX_FMT_YUVA422P10LE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_A422_10BE, AV_PIX_FMT_YUVA422P10BE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_A444_10LE, AV_PIX_FMT_YUVA444P10LE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_A444_10BE, AV_PIX_FMT_YUVA444P10BE, To444},
    TPictureFormat{GST_VIDEO_FORMAT_P010_10LE, AV_PIX_FMT_P010LE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_P010_10BE, AV_PIX_FMT_P010BE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_P016_LE, AV_PIX_FMT_P016LE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_P016_BE, AV_PIX_FMT_P016BE, To420},
    TPictureFormat{GST_VIDEO_FORMAT_Y210, AV_PIX_FMT_Y210LE, To422},
    TPictureFormat{GST_VIDEO_FORMAT_GRAY8, AV_PIX_FMT_GRAY8, ToGrey},
    TPictureFormat{GST_VIDEO_FORMAT_GRAY16_LE, AV_PIX_FMT_GRAY16LE, ToGrey},
    TPictureFormat{GST_VIDEO_FORMAT_GRAY16_BE, AV_PIX_FMT_GRAY16BE, ToGrey},
    TPictureFormat{GST_VIDEO_FORMAT_RGB, AV_PIX_FMT_RGB24},
    TPictureFormat{GST_VIDEO_FORMAT_BGR, AV_PIX_FMT_BGR24},
    TPictureFormat{GST_VIDEO_FORMAT_RGBx, AV_PIX_FMT_RGB0},
    TPictureFormat{GST_VIDEO_FORMAT_BGRx, AV_PIX_FMT_BGR0},
    TPictureFormat{GST_VIDEO_FORMAT_xRGB, AV_PIX_FMT_0RGB},
    TPictureFormat{GST_VIDEO_FORMAT_xBGR, AV_PIX_FMT_0BGR},
    TPictureFormat{GST_VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA},
    TPictureFormat{GST_VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA},
    TPictureFormat{GST_VIDEO_FORMAT_ARGB, AV_PIX_FMT_ARGB},
    TPictureFormat{GST_VIDEO_FORMAT_ABGR, AV_PIX_FMT_ABGR},
    TPictureFormat{GST_VIDEO_FORMAT_RGB16, AV_PIX_FMT_RGB565},
    TPictureFormat{GST_VIDEO_FORMAT_BGR16, AV_PIX_FMT_BGR565},
    TPictureFormat{GST_VIDEO_FORMAT_RGB15, AV_PIX_FMT_RGB555},
    TPictureFormat{GST_VIDEO_FORMAT_BGR15, AV_PIX_FMT_BGR555},
    TPictureFormat{GST_VIDEO_FORMAT_RGB8P, AV_PIX_FMT_PAL8},
    TPictureFormat{GST_VIDEO_FORMAT_GBR, AV_PIX_FMT_GBRP},
    TPictureFormat{GST_VIDEO_FORMAT_GBRA, AV_PIX_FMT_GBRAP},
    TPictureFormat{GST_VIDEO_FORMAT_GBR_10LE, AV_PIX_FMT_GBRP10LE},
    TPictureFormat{GST_VIDEO_FORMAT_GBR_10BE, AV_PIX_FMT_GBRP10BE},
    TPictureFormat{GST_VIDEO_FORMAT_GBRA_10LE, AV_PIX_FMT_GBRAP10LE},
    TPictureFormat{GST_VIDEO_FORMAT_GBRA_10BE, AV_PIX_FMT_GBRAP10BE},
    TPictureFormat{GST_VIDEO_FORMAT_GBR_12LE, AV_PIX_FMT_GBRP12LE},
    TPictureFormat{GST_VIDEO_FORMAT_GBR_12BE, AV_PIX_FMT_GBRP12BE},
    TPictureFormat{GST_VIDEO_FORMAT_GBRA_12LE, AV_PIX_FMT_GBRAP12LE},
    TPictureFormat{GST_VIDEO_FORMAT_GBRA_12BE, AV_PIX_FMT_GBRAP12BE},
    TPictureFormat{GST_VIDEO_FORMAT_RGBA64_LE, AV_PIX_FMT_RGBA64LE},
    TPictureFormat{GST_VIDEO_FORMAT_BGRA64_LE, AV_PIX_FMT_BGRA64LE},
    TPictureFormat{GST_VIDEO_FORMAT_BGR10A2_LE, AV_PIX_FMT_X2RGB10LE},
    TPictureFormat{GST_VIDEO_FORMAT_RGB10A2_LE, AV_PIX_FMT_X2BGR10LE},
};

// What the X sinks draw (the source side), the usual 24-bit visual first.
constexpr std::array ScreenFormats{
    TPictureFormat{GST_VIDEO_FORMAT_BGRx, AV_PIX_FMT_BGR0},   TPictureFormat{GST_VIDEO_FORMAT_RGBx, AV_PIX_FMT_RGB0},
    TPictureFormat{GST_VIDEO_FORMAT_xRGB, AV_PIX_FMT_0RGB},   TPictureFormat{GST_VIDEO_FORMAT_xBGR, AV_PIX_FMT_0BGR},
    TPictureFormat{GST_VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA},   TPictureFormat{GST_VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA},
    TPictureFormat{GST_VIDEO_FORMAT_ARGB, AV_PIX_FMT_ARGB},   TPictureFormat{GST_VIDEO_FORMAT_ABGR, AV_PIX_FMT_ABGR},
    TPictureFormat{GST_VIDEO_FORMAT_RGB16, AV_PIX_FMT_RGB565}, TPictureFormat{GST_VIDEO_FORMAT_BGR16, AV_PIX_FMT_BGR565},
    TPictureFormat{GST_VIDEO_FORMAT_RGB15, AV_PIX_FMT_RGB555},
};

// Planar YUV at the area's size, for a picture kept to be converted later.
constexpr std::array PlanarOutputs{To420, To422, To444};

// Formats libswscale reads one 8-bit sample at a time, within each row:
// fully planar 8-bit, whose rows its horizontal filter reads only inside.
constexpr std::array ExactReads{GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_Y42B,
                                GST_VIDEO_FORMAT_Y444, GST_VIDEO_FORMAT_Y41B, GST_VIDEO_FORMAT_YUV9,
                                GST_VIDEO_FORMAT_YVU9, GST_VIDEO_FORMAT_A420, GST_VIDEO_FORMAT_GRAY8};

// Pairs a 32-bit format with the byte offsets of its channels within one pixel.
struct TLayoutOf {
  GstVideoFormat gst;
  TRgbLayout layout;
};
// Offsets run in the order red, green, blue, then the remaining byte (alpha or padding). BGRx lies
// in memory as B, G, R, x, so red is at 2, green at 1, blue at 0 and x at 3: {2, 1, 0, 3}. A
// format with alpha shares the offsets of its padded twin.
constexpr std::array Layouts{
    TLayoutOf{GST_VIDEO_FORMAT_BGRx, {2, 1, 0, 3}}, TLayoutOf{GST_VIDEO_FORMAT_BGRA, {2, 1, 0, 3}},
    TLayoutOf{GST_VIDEO_FORMAT_RGBx, {0, 1, 2, 3}}, TLayoutOf{GST_VIDEO_FORMAT_RGBA, {0, 1, 2, 3}},
    TLayoutOf{GST_VIDEO_FORMAT_xRGB, {1, 2, 3, 0}}, TLayoutOf{GST_VIDEO_FORMAT_ARGB, {1, 2, 3, 0}},
    TLayoutOf{GST_VIDEO_FORMAT_xBGR, {3, 2, 1, 0}}, TLayoutOf{GST_VIDEO_FORMAT_ABGR, {3, 2, 1, 0}},
};

// Scans the table from the start and returns the first match, or null. The table must be taken by
// reference: the result points into it, and into a copy it would dangle. As the tables passed here
// are namespace constants, the pointer stays valid and the caller must not free it.
template <std::size_t N> const TPictureFormat *Find(const std::array<TPictureFormat, N> &table, GstVideoFormat format) {
  for (const TPictureFormat &entry : table)
    if (entry.gst == format)
      return &entry;
  return nullptr;
}

template <std::size_t N> bool Holds(const std::array<GstVideoFormat, N> &list, GstVideoFormat format) {
  for (GstVideoFormat entry : list)
    if (entry == format)
      return true;
  return false;
}

// Puts the separator before every name but the first: "" becomes "I420", then "I420, YV12". The
// list gets no braces. The format must have a name, since a null string cannot be appended.
void Append(std::string &list, GstVideoFormat format) {
  list += std::string(list.empty() ? "" : ", ") + gst_video_format_to_string(format);
}

} // namespace

const TPictureFormat *PictureFormat(GstVideoFormat format) { return Find(PictureFormats, format); }

// Chooses by kind alone and doesn't check whether libswscale could read the format directly, so
// I420 would give Y444 here. Callers therefore ask PictureFormat first.
GstVideoFormat ConvertedFormat(GstVideoFormat format) {
  const GstVideoFormatInfo *info = gst_video_format_get_info(format);
  // The null test must come first, as the macros below dereference info. Unknown and encoded
  // formats have no pixel layout to convert from.
  if (!info || format == GST_VIDEO_FORMAT_UNKNOWN || format == GST_VIDEO_FORMAT_ENCODED)
    return GST_VIDEO_FORMAT_UNKNOWN;
  // 4:4:4 holds a chroma sample for each pixel, so no subsampling of the source loses chroma
  // resolution. AYUV, for example, becomes Y444.
  if (GST_VIDEO_FORMAT_INFO_IS_YUV(info))
    return To444;
  if (GST_VIDEO_FORMAT_INFO_IS_GRAY(info))
    return ToGrey;
  // What is neither YUV nor grey is taken as RGB; BGRA has room for an alpha channel.
  return GST_VIDEO_FORMAT_BGRA;
}

const TPictureFormat *ScalableFormat(GstVideoFormat format) {
  const TPictureFormat *direct = PictureFormat(format);
  return direct ? direct : PictureFormat(ConvertedFormat(format));
}

// Null for the planar outputs too, which IsPlanarOutput covers. Entries found here have no scaled
// form, unlike those PictureFormat gives for YUV and grey.
const TPictureFormat *ScreenFormat(GstVideoFormat format) { return Find(ScreenFormats, format); }

bool IsPlanarOutput(GstVideoFormat format) { return Holds(PlanarOutputs, format); }

// An empty result does not mean the screen can't have the format: RGB16, BGR16 and RGB15 are in
// ScreenFormats, but their channels share bytes and so have no byte offsets.
std::optional<TRgbLayout> LayoutOf(GstVideoFormat format) {
  for (const TLayoutOf &entry : Layouts)
    if (entry.gst == format)
      return entry.layout;
  return std::nullopt;
}

bool ReadsExactly(GstVideoFormat format) { return Holds(ExactReads, format); }

std::string SinkFormatList() {
  std::string list;
  for (const TPictureFormat &entry : PictureFormats)
    Append(list, entry.gst);
  // Then every other raw format GStreamer knows, for its converter.
  TGstCaps all(gst_caps_from_string("video/x-raw, format=(string)" GST_VIDEO_FORMATS_ALL));
  // The value belongs to the caps, so `all` has to outlive the loop. It is null if the field is
  // missing, which the loop's condition tests before asking for the size.
  const GValue *formats = gst_structure_get_value(gst_caps_get_structure(all.get(), 0), "format");
  for (guint i = 0; formats && i < gst_value_list_get_size(formats); ++i) {
    const GstVideoFormat format = gst_video_format_from_string(g_value_get_string(gst_value_list_get_value(formats, i)));
    if (!PictureFormat(format) && ConvertedFormat(format) != GST_VIDEO_FORMAT_UNKNOWN)
      Append(list, format);
  }
  return list;
}

// Needs no test for duplicates, as the two tables share no format. The list starts with BGRx and
// ends with I420, Y42B, Y444, so the screen's formats stand ahead of the planar ones.
std::string SourceFormatList() {
  std::string list;
  for (const TPictureFormat &entry : ScreenFormats)
    Append(list, entry.gst);
  for (GstVideoFormat format : PlanarOutputs)
    Append(list, format);
  return list;
}
