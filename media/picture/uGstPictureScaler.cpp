#include "media/picture/uGstPictureScaler.h"
#include "media/gst/uGstElements.h"
#include "media/picture/uGstPictureMemory.h"
#include "media/picture/uPictureFormats.h"
#include "media/picture/uPictureOrientation.h"
#include "media/picture/uPlaneResize.h"
#include "media/picture/uYuvToRgb.h"

#include <array>
#include <memory>
#include <optional>
#include <gst/video/gstvideofilter.h>
#include <mutex>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

std::string TemplateCaps(const std::string &formats) {
  return "video/x-raw, format=(string){ " + formats +
         " }, width=(int)[ 1, 32767 ], height=(int)[ 1, 32767 ], framerate=(fraction)[ 0/1, 2147483647/1 ]";
}

struct SwsFree {
  void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct ConverterFree {
  void operator()(GstVideoConverter *converter) const { gst_video_converter_free(converter); }
};
struct BufferUnref {
  void operator()(GstBuffer *buffer) const { gst_buffer_unref(buffer); }
};

// A picture of the element's own between two steps: planes that start and
// stride on 64 bytes, and room after them for what libswscale reads past.
struct TPicture {
  GstVideoInfo info{};
  std::unique_ptr<GstBuffer, BufferUnref> buffer;
  explicit operator bool() const { return buffer != nullptr; }
};

// The work for one negotiated pair of formats and sizes, in up to five
// steps, each from the picture the one before made:
// 1. a format libswscale does not read is converted by GStreamer into one it
//    does, at the picture's size (rare formats only);
// 2. libswscale scales (its Lanczos filter with SIMD code): YUV and grey into
//    planar 8-bit at the area's size, RGB straight into the screen's format;
// 3. a picture the stream wants turned (a phone's) is turned, scaled first
//    into the area's size with width and height swapped where it turns
//    sideways;
// 4. uYuvToRgb converts YUV to the screen's RGB, exactly (libswscale's and
//    GStreamer's own fast conversions are three levels off), or, for grey
//    and the rare 16-bit screens, GStreamer's converter; a picture kept as
//    planar YUV is copied out.
// A picture libswscale would read past the end of is copied first.
//
// Planar pictures that keep their chroma subsampling (I420 and its kin, what
// the decoders nearly always give) are scaled plane by plane, by zimg
// (uPlaneResize, half libswscale's time for the same filters): Lanczos for
// luma, where the eye sees detail, and bilinear for the two chroma planes
// (widened when shrinking, so it does not alias either). Bilinear chroma
// takes a fifth off the scaling; the chroma planes are a third of the work
// and carry little detail to keep. zimg wants its planes aligned
// (uPlaneResize.h): a picture that is not is copied first.
struct TScaling {
  std::unique_ptr<GstVideoConverter, ConverterFree> unpack;
  TPicture unpacked;
  bool readsExactly = false; // libswscale reads nothing past the picture's end
  TPicture padded;           // made when a picture the scaling cannot read in place comes
  std::unique_ptr<TPlaneResize> lumaResize;   // set: zimg scales plane by plane
  std::unique_ptr<TPlaneResize> chromaResize; // each chroma plane, one at a time
  std::unique_ptr<SwsContext, SwsFree> scale;  // all planes, or luma alone when chroma is set
  std::unique_ptr<SwsContext, SwsFree> chroma; // each chroma plane, one at a time
  bool swapped = false;
  TPicture scaled; // none: libswscale writes the output
  TOrientation orientation = TOrientation::Upright;
  TPicture oriented; // none: turned straight into the output
  std::optional<TYuvMatrix> matrix; // set: uYuvToRgb converts
  TRgbLayout layout{};
  std::unique_ptr<GstVideoConverter, ConverterFree> convert; // set: GStreamer's converter converts
};

} // namespace

// The GObject type: a GstVideoFilter holding the work for its caps, and the
// orientation the stream's tags ask for (both touched on the streaming
// thread only: caps, tags and pictures come in order on it).
// `lock` guards `scaling` against a copy of its planes asked for on another
// thread (CopyShownPlanes).
struct PravonPictureScaler {
  GstVideoFilter parent;
  GMutex lock;
  TScaling *scaling;
  TOrientation orientation;
};
struct PravonPictureScalerClass {
  GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(PravonPictureScaler, pravon_picture_scaler, GST_TYPE_VIDEO_FILTER)

namespace {

PravonPictureScaler *ScalerOf(gpointer object) { return reinterpret_cast<PravonPictureScaler *>(object); }

class TScalerLock {
public:
  explicit TScalerLock(PravonPictureScaler *scaler) : FLock(&scaler->lock) { g_mutex_lock(FLock); }
  ~TScalerLock() { g_mutex_unlock(FLock); }
  TScalerLock(const TScalerLock &) = delete;
  TScalerLock &operator=(const TScalerLock &) = delete;

private:
  GMutex *FLock;
};

void FreeScaling(PravonPictureScaler *scaler) {
  TScalerLock guard(scaler);
  delete scaler->scaling;
  scaler->scaling = nullptr;
}

// Either side may take any size and any of its formats: the other side's
// caps without their size, shape, format and colour fields.
GstCaps *TransformCaps(GstBaseTransform *transform, GstPadDirection direction, GstCaps *caps, GstCaps *filter) {
  GstCaps *loose = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    GstStructure *format = gst_structure_copy(gst_caps_get_structure(caps, i));
    gst_structure_remove_fields(format, "format", "width", "height", "pixel-aspect-ratio", "colorimetry",
                                "chroma-site", nullptr);
    loose = gst_caps_merge_structure(loose, format);
  }
  GstPad *other = direction == GST_PAD_SINK ? transform->srcpad : transform->sinkpad;
  TGstCaps otherTemplate(gst_pad_get_pad_template_caps(other));
  GstCaps *result = gst_caps_intersect(loose, otherTemplate.get());
  gst_caps_unref(loose);
  if (filter) {
    GstCaps *filtered = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(result);
    result = filtered;
  }
  return result;
}

// Planar YUV out (a picture kept for later): the subsampling the input is
// scaled in, and the input's colour description, resolved once from its caps
// (a stream that states none gets the one GStreamer guesses from the
// picture's size, as the screen's conversion does), so that the picture's
// later conversion applies what the playback applies, not a guess from the
// area's size.
void FixatePlanarOutput(const GstStructure *from, GstStructure *to) {
  GstVideoInfo source;
  TGstCaps sourceCaps(gst_caps_new_full(gst_structure_copy(from), nullptr));
  if (!gst_video_info_from_caps(&source, sourceCaps.get()))
    return;
  const TPictureFormat *picture = ScalableFormat(GST_VIDEO_INFO_FORMAT(&source));
  if (picture && IsPlanarOutput(picture->scaled) && gst_structure_has_field(to, "format"))
    gst_structure_fixate_field_string(to, "format", gst_video_format_to_string(picture->scaled));
  const char *outFormat = gst_structure_get_string(to, "format");
  if (!outFormat || !IsPlanarOutput(gst_video_format_from_string(outFormat)))
    return;
  TGChars colorimetry(gst_video_colorimetry_to_string(&source.colorimetry));
  TGChars site(gst_video_chroma_site_to_string(source.chroma_site));
  if (colorimetry)
    gst_structure_set(to, "colorimetry", G_TYPE_STRING, colorimetry.get(), nullptr);
  if (site)
    gst_structure_set(to, "chroma-site", G_TYPE_STRING, site.get(), nullptr);
}

// The peer usually fixes the size (the video area); what it leaves open
// keeps the picture's size and square pixels.
GstCaps *FixateCaps(GstBaseTransform *, GstPadDirection, GstCaps *caps, GstCaps *othercaps) {
  othercaps = gst_caps_truncate(othercaps);
  othercaps = gst_caps_make_writable(othercaps);
  GstStructure *to = gst_caps_get_structure(othercaps, 0);
  const GstStructure *from = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0;
  if (gst_structure_get_int(from, "width", &width))
    gst_structure_fixate_field_nearest_int(to, "width", width);
  if (gst_structure_get_int(from, "height", &height))
    gst_structure_fixate_field_nearest_int(to, "height", height);
  if (gst_structure_has_field(to, "pixel-aspect-ratio"))
    gst_structure_fixate_field_nearest_fraction(to, "pixel-aspect-ratio", 1, 1);
  FixatePlanarOutput(from, to);
  return gst_caps_fixate(othercaps);
}

SwsContext *MakeScale(const GstVideoInfo &in, AVPixelFormat from, const GstVideoInfo &out, AVPixelFormat to) {
  return sws_getContext(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in), from, GST_VIDEO_INFO_WIDTH(&out),
                        GST_VIDEO_INFO_HEIGHT(&out), to, SWS_LANCZOS, nullptr, nullptr, nullptr);
}

// One 8-bit plane to another: component `plane` of `in` to that of `out`.
SwsContext *MakePlaneScale(const GstVideoInfo &in, const GstVideoInfo &out, int plane, int filter) {
  return sws_getContext(GST_VIDEO_INFO_COMP_WIDTH(&in, plane), GST_VIDEO_INFO_COMP_HEIGHT(&in, plane),
                        AV_PIX_FMT_GRAY8, GST_VIDEO_INFO_COMP_WIDTH(&out, plane),
                        GST_VIDEO_INFO_COMP_HEIGHT(&out, plane), AV_PIX_FMT_GRAY8, filter, nullptr, nullptr,
                        nullptr);
}

// Three 8-bit planes, the same subsampling on both sides.
bool ScalesPlaneByPlane(const TPictureFormat &from, GstVideoFormat to) {
  return from.scaled == to && (from.av == AV_PIX_FMT_YUV420P || from.av == AV_PIX_FMT_YUV422P ||
                               from.av == AV_PIX_FMT_YUV444P);
}

// Plane by plane: zimg where it takes the sizes, else libswscale.
void PlanPlaneByPlane(TScaling &scaling, const GstVideoInfo &in, const GstVideoInfo &out) {
  const auto resize = [&](int plane, TResizeFilter filter) {
    return TPlaneResize::Make(GST_VIDEO_INFO_COMP_WIDTH(&in, plane), GST_VIDEO_INFO_COMP_HEIGHT(&in, plane),
                              GST_VIDEO_INFO_COMP_WIDTH(&out, plane), GST_VIDEO_INFO_COMP_HEIGHT(&out, plane), filter);
  };
  scaling.lumaResize = resize(0, TResizeFilter::Lanczos);
  scaling.chromaResize = resize(1, TResizeFilter::Bilinear);
  if (scaling.lumaResize && scaling.chromaResize)
    return;
  scaling.lumaResize.reset();
  scaling.chromaResize.reset();
  scaling.scale.reset(MakePlaneScale(in, out, 0, SWS_LANCZOS));
  scaling.chroma.reset(MakePlaneScale(in, out, 1, SWS_BILINEAR));
  if (!scaling.chroma)
    scaling.scale.reset();
}

// libswscale's vector code writes a row only where it starts on a 16-byte
// boundary (its vertical filter falls back to 64-bit MMX code otherwise, a
// third slower in all), so the element's own planes start and stride on 64
// bytes.
constexpr guint PlaneAlignment = 64;

// A picture of `format` and size, otherwise described as `like` (colours,
// rate, shape), so that GStreamer's converter takes the two as alike in all
// but format and size.
TPicture MakePicture(GstVideoFormat format, int width, int height, const GstVideoInfo &like) {
  TPicture picture;
  GstVideoInfo &info = picture.info;
  gst_video_info_set_format(&info, format, static_cast<guint>(width), static_cast<guint>(height));
  info.colorimetry = like.colorimetry; // YUV to YUV keeps the values: same matrix and range
  info.chroma_site = like.chroma_site;
  info.fps_n = like.fps_n;
  info.fps_d = like.fps_d;
  info.par_n = like.par_n;
  info.par_d = like.par_d;
  info.interlace_mode = like.interlace_mode;
  GstVideoAlignment alignment;
  gst_video_alignment_reset(&alignment);
  for (guint plane = 0; plane < GST_VIDEO_MAX_PLANES; ++plane)
    alignment.stride_align[plane] = PlaneAlignment - 1;
  gst_video_info_align(&info, &alignment);
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = PlaneAlignment - 1;
  params.padding = PictureReadPadding;
  params.flags = GST_MEMORY_FLAG_ZERO_PADDED;
  picture.buffer.reset(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), &params));
  // Zeroed once: what libswscale reads past a row's pixels (the rest of its
  // stride, the padding) is then defined, whatever is copied in later.
  if (picture.buffer)
    gst_buffer_memset(picture.buffer.get(), 0, 0, GST_VIDEO_INFO_SIZE(&info));
  return picture;
}

std::optional<TYuvMatrix> MatrixOf(const GstVideoInfo &scaled) {
  gdouble kr = 0, kb = 0;
  if (!IsPlanarOutput(GST_VIDEO_INFO_FORMAT(&scaled)) ||
      !gst_video_color_matrix_get_Kr_Kb(scaled.colorimetry.matrix, &kr, &kb))
    return std::nullopt;
  return YuvMatrix(kr, kb, scaled.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255);
}

// Step 1: a picture in a format libswscale does not read becomes `format`.
bool PlanConversionFirst(TScaling &scaling, const GstVideoInfo &in, GstVideoFormat format) {
  scaling.unpacked = MakePicture(format, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in), in);
  scaling.unpack.reset(
      gst_video_converter_new(const_cast<GstVideoInfo *>(&in), &scaling.unpacked.info, nullptr));
  return scaling.unpack != nullptr;
}

// Step 4: from the last picture made to the output.
bool PlanConversionLast(TScaling &scaling, const GstVideoInfo &last, const GstVideoInfo &out) {
  if (IsPlanarOutput(GST_VIDEO_INFO_FORMAT(&out)) && GST_VIDEO_INFO_FORMAT(&last) == GST_VIDEO_INFO_FORMAT(&out))
    return true; // copied out
  const std::optional<TRgbLayout> layout = LayoutOf(GST_VIDEO_INFO_FORMAT(&out));
  scaling.matrix = layout ? MatrixOf(last) : std::nullopt;
  if (scaling.matrix) {
    scaling.layout = *layout;
    return true;
  }
  scaling.convert.reset(
      gst_video_converter_new(const_cast<GstVideoInfo *>(&last), const_cast<GstVideoInfo *>(&out), nullptr));
  return scaling.convert != nullptr;
}

// Plans the work (TScaling's steps) for a picture turned by `orientation`.
std::unique_ptr<TScaling> PlanScaling(const GstVideoInfo &in, const GstVideoInfo &out, TOrientation orientation) {
  const GstVideoFormat outFormat = GST_VIDEO_INFO_FORMAT(&out);
  const TPictureFormat *from = ScalableFormat(GST_VIDEO_INFO_FORMAT(&in));
  const TPictureFormat *screen = ScreenFormat(outFormat);
  if (!from || (!screen && !(IsPlanarOutput(outFormat) && IsPlanarOutput(from->scaled))))
    return nullptr;
  auto scaling = std::make_unique<TScaling>();
  if (from->gst != GST_VIDEO_INFO_FORMAT(&in) && !PlanConversionFirst(*scaling, in, from->gst))
    return nullptr;
  const GstVideoInfo &source = scaling->unpack ? scaling->unpacked.info : in;
  scaling->readsExactly = scaling->unpack || ReadsExactly(from->gst);
  scaling->swapped = from->swapped;
  scaling->orientation = orientation;
  const bool turned = orientation != TOrientation::Upright, sideways = SwapsAxes(orientation);
  const int width = GST_VIDEO_INFO_WIDTH(&out), height = GST_VIDEO_INFO_HEIGHT(&out);
  const int scaledWidth = sideways ? height : width, scaledHeight = sideways ? width : height;
  if (from->scaled == GST_VIDEO_FORMAT_UNKNOWN) { // RGB: into the screen's format, no matrix to apply
    if (!screen)
      return nullptr;
    if (turned)
      scaling->scaled = MakePicture(outFormat, scaledWidth, scaledHeight, out);
    scaling->scale.reset(MakeScale(source, from->av, turned ? scaling->scaled.info : out, screen->av));
    return scaling->scale ? std::move(scaling) : nullptr;
  }
  // 4:2:2 turned sideways would be subsampled vertically: scaled to 4:4:4.
  const GstVideoFormat scaledFormat =
      sideways && from->scaled == GST_VIDEO_FORMAT_Y42B ? GST_VIDEO_FORMAT_Y444 : from->scaled;
  scaling->scaled = MakePicture(scaledFormat, scaledWidth, scaledHeight, source);
  const GstVideoInfo &scaled = scaling->scaled.info;
  if (ScalesPlaneByPlane(*from, scaledFormat))
    PlanPlaneByPlane(*scaling, source, scaled);
  else
    scaling->scale.reset(MakeScale(source, from->av, scaled, PictureFormat(scaledFormat)->av));
  if (!scaling->scale && !scaling->lumaResize)
    return nullptr;
  const bool turnsIntoOutput = turned && scaledFormat == outFormat;
  if (turned && !turnsIntoOutput)
    scaling->oriented = MakePicture(scaledFormat, width, height, source);
  if (turnsIntoOutput)
    return scaling;
  return PlanConversionLast(*scaling, turned ? scaling->oriented.info : scaled, out) ? std::move(scaling)
                                                                                     : nullptr;
}

bool SameFormatAndSize(const GstVideoInfo &in, const GstVideoInfo &out) {
  return GST_VIDEO_INFO_FORMAT(&in) == GST_VIDEO_INFO_FORMAT(&out) &&
         GST_VIDEO_INFO_WIDTH(&in) == GST_VIDEO_INFO_WIDTH(&out) &&
         GST_VIDEO_INFO_HEIGHT(&in) == GST_VIDEO_INFO_HEIGHT(&out);
}

gboolean SetInfo(GstVideoFilter *filter, GstCaps *, GstVideoInfo *in, GstCaps *, GstVideoInfo *out) {
  PravonPictureScaler *scaler = ScalerOf(filter);
  FreeScaling(scaler);
  const bool same = SameFormatAndSize(*in, *out) && scaler->orientation == TOrientation::Upright;
  gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), same);
  if (same)
    return TRUE;
  std::unique_ptr<TScaling> planned = PlanScaling(*in, *out, scaler->orientation);
  TScalerLock guard(scaler);
  scaler->scaling = planned.release();
  return scaler->scaling != nullptr;
}

// A picture mapped for the length of one step.
class TMappedFrame {
public:
  TMappedFrame(const TPicture &picture, GstMapFlags flags)
      : FMapped(gst_video_frame_map(&FFrame, const_cast<GstVideoInfo *>(&picture.info), picture.buffer.get(),
                                    flags)) {}
  ~TMappedFrame() {
    if (FMapped)
      gst_video_frame_unmap(&FFrame);
  }
  TMappedFrame(const TMappedFrame &) = delete;
  TMappedFrame &operator=(const TMappedFrame &) = delete;
  explicit operator bool() const { return FMapped; }
  GstVideoFrame *Frame() { return &FFrame; }

private:
  GstVideoFrame FFrame;
  bool FMapped;
};

// Whether PictureReadPadding bytes follow the last row of each plane inside
// the memory that holds it (picture memory always has them).
bool HasRoomAfter(const GstVideoFrame &frame) {
  for (guint component = 0; component < GST_VIDEO_FRAME_N_COMPONENTS(&frame); ++component) {
    const guint plane = static_cast<guint>(GST_VIDEO_FRAME_COMP_PLANE(&frame, component));
    const GstMapInfo &map = frame.map[frame.meta ? plane : 0];
    const auto *start = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    const ptrdiff_t used = start - map.data + static_cast<ptrdiff_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane)) *
                                                   GST_VIDEO_FRAME_COMP_HEIGHT(&frame, component);
    if (used + static_cast<ptrdiff_t>(PictureReadPadding) > static_cast<ptrdiff_t>(map.maxsize))
      return false;
  }
  return true;
}

bool Scale(const TScaling &scaling, const GstVideoFrame *in, const GstVideoFrame *out) {
  std::array<const uint8_t *, GST_VIDEO_MAX_PLANES> source{};
  std::array<int, GST_VIDEO_MAX_PLANES> sourceStride{};
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(in); ++plane) {
    source[plane] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(in, plane));
    sourceStride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(in, plane);
  }
  if (scaling.swapped) {
    std::swap(source[1], source[2]);
    std::swap(sourceStride[1], sourceStride[2]);
  }
  std::array<uint8_t *, GST_VIDEO_MAX_PLANES> target{};
  std::array<int, GST_VIDEO_MAX_PLANES> targetStride{};
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(out); ++plane) {
    target[plane] = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(out, plane));
    targetStride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(out, plane);
  }
  if (scaling.lumaResize) {
    for (guint plane = 0; plane < 3; ++plane)
      if (!(plane == 0 ? scaling.lumaResize : scaling.chromaResize)
               ->Resize(source[plane], sourceStride[plane], target[plane], targetStride[plane]))
        return false;
    return true;
  }
  if (!scaling.chroma) {
    sws_scale(scaling.scale.get(), source.data(), sourceStride.data(), 0, GST_VIDEO_FRAME_HEIGHT(in), target.data(),
              targetStride.data());
    return true;
  }
  for (guint plane = 0; plane < 3; ++plane)
    sws_scale(plane == 0 ? scaling.scale.get() : scaling.chroma.get(), &source[plane], &sourceStride[plane], 0,
              GST_VIDEO_FRAME_COMP_HEIGHT(in, plane), &target[plane], &targetStride[plane]);
  return true;
}

// Step 3: each plane of `in` turned into `out` (planar YUV, grey or one
// plane of RGB).
void Orient(TOrientation orientation, const GstVideoFrame *in, const GstVideoFrame *out) {
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(in); ++plane)
    OrientPlane(orientation, static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(in, plane)),
                GST_VIDEO_FRAME_PLANE_STRIDE(in, plane), GST_VIDEO_FRAME_COMP_WIDTH(in, plane),
                GST_VIDEO_FRAME_COMP_HEIGHT(in, plane), GST_VIDEO_FRAME_COMP_PSTRIDE(in, plane),
                static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(out, plane)),
                GST_VIDEO_FRAME_PLANE_STRIDE(out, plane));
}

// Rows firstRow to firstRow + rows of `yuv`, the first of them written at `target`.
void ConvertToRgb(const TYuvMatrix &matrix, const TRgbLayout &layout, const GstVideoFrame *yuv, int firstRow,
                  int rows, uint8_t *target, int targetStride) {
  const bool halfWidth = GST_VIDEO_FRAME_COMP_WIDTH(yuv, 1) < GST_VIDEO_FRAME_WIDTH(yuv);
  const bool halfHeight = GST_VIDEO_FRAME_COMP_HEIGHT(yuv, 1) < GST_VIDEO_FRAME_HEIGHT(yuv);
  auto row = [yuv](int plane, int y) {
    return static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(yuv, plane)) +
           static_cast<ptrdiff_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(yuv, plane);
  };
  for (int y = firstRow; y < firstRow + rows; ++y) {
    const int chromaRow = halfHeight ? y / 2 : y;
    YuvRowToRgb(matrix, layout, row(0, y), row(1, chromaRow), row(2, chromaRow), halfWidth,
                GST_VIDEO_FRAME_WIDTH(yuv), target + static_cast<ptrdiff_t>(y - firstRow) * targetStride);
  }
}

// Step 4.
void ConvertLast(const TScaling &scaling, const GstVideoFrame *last, GstVideoFrame *out) {
  if (scaling.matrix)
    ConvertToRgb(*scaling.matrix, scaling.layout, last, 0, GST_VIDEO_FRAME_HEIGHT(last),
                 static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(out, 0));
  else if (scaling.convert)
    gst_video_converter_frame(scaling.convert.get(), last, out);
  else
    gst_video_frame_copy(out, last);
}

// Whether the scaling reads `in` where it is: zimg wants its planes aligned,
// libswscale room after them.
bool ReadableInPlace(const TScaling &scaling, const GstVideoFrame &in) {
  if (!scaling.lumaResize)
    return scaling.readsExactly || HasRoomAfter(in);
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&in); ++plane)
    if (!TPlaneResize::Aligned(GST_VIDEO_FRAME_PLANE_DATA(&in, plane), GST_VIDEO_FRAME_PLANE_STRIDE(&in, plane)))
      return false;
  return true;
}

// Steps 2 to 4, from the picture the scaling reads.
GstFlowReturn ScaleAndConvert(const TScaling &scaling, const GstVideoFrame *picture, GstVideoFrame *out) {
  if (!scaling.scaled)
    return Scale(scaling, picture, out) ? GST_FLOW_OK : GST_FLOW_ERROR;
  TMappedFrame scaled(scaling.scaled, GST_MAP_READWRITE);
  if (!scaled || !Scale(scaling, picture, scaled.Frame()))
    return GST_FLOW_ERROR;
  if (scaling.orientation == TOrientation::Upright) {
    ConvertLast(scaling, scaled.Frame(), out);
    return GST_FLOW_OK;
  }
  if (!scaling.oriented) {
    Orient(scaling.orientation, scaled.Frame(), out);
    return GST_FLOW_OK;
  }
  TMappedFrame oriented(scaling.oriented, GST_MAP_READWRITE);
  if (!oriented)
    return GST_FLOW_ERROR;
  Orient(scaling.orientation, scaled.Frame(), oriented.Frame());
  ConvertLast(scaling, oriented.Frame(), out);
  return GST_FLOW_OK;
}

GstFlowReturn TransformFrame(GstVideoFilter *filter, GstVideoFrame *in, GstVideoFrame *out) {
  TScalerLock guard(ScalerOf(filter));
  TScaling *scaling = ScalerOf(filter)->scaling;
  if (!scaling)
    return GST_FLOW_NOT_NEGOTIATED;
  if (scaling->unpack) {
    TMappedFrame unpacked(scaling->unpacked, GST_MAP_READWRITE);
    if (!unpacked)
      return GST_FLOW_ERROR;
    gst_video_converter_frame(scaling->unpack.get(), in, unpacked.Frame());
    return ScaleAndConvert(*scaling, unpacked.Frame(), out);
  }
  if (ReadableInPlace(*scaling, *in))
    return ScaleAndConvert(*scaling, in, out);
  // Not picture memory (a demuxer's or a decoder's own) and no room after
  // it, or planes zimg cannot read where they are: a copy it can.
  if (!scaling->padded)
    scaling->padded = MakePicture(GST_VIDEO_FRAME_FORMAT(in), GST_VIDEO_FRAME_WIDTH(in),
                                  GST_VIDEO_FRAME_HEIGHT(in), in->info);
  TMappedFrame padded(scaling->padded, GST_MAP_READWRITE);
  if (!padded || !gst_video_frame_copy(padded.Frame(), in))
    return GST_FLOW_ERROR;
  return ScaleAndConvert(*scaling, padded.Frame(), out);
}

// The stream's orientation (its tags, which come after its caps) changed:
// the work is planned again for the same caps, and a picture that passed
// through as it was is now turned, into buffers of its own.
void SetOrientation(PravonPictureScaler *scaler, TOrientation orientation) {
  if (orientation == scaler->orientation)
    return;
  scaler->orientation = orientation;
  GstVideoFilter *filter = GST_VIDEO_FILTER(scaler);
  if (!filter->negotiated)
    return;
  SetInfo(filter, nullptr, &filter->in_info, nullptr, &filter->out_info);
  gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(scaler));
}

// A new stream starts upright until its tags say otherwise; a tag list that
// names an orientation turns it.
gboolean SinkEvent(GstBaseTransform *transform, GstEvent *event) {
  PravonPictureScaler *scaler = ScalerOf(transform);
  if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
    SetOrientation(scaler, TOrientation::Upright);
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
    GstTagList *tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar *raw = nullptr;
    if (tags && gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &raw)) {
      TGChars value(raw);
      if (const std::optional<TOrientation> orientation = OrientationFromTag(value.get()))
        SetOrientation(scaler, *orientation);
    }
  }
  return GST_BASE_TRANSFORM_CLASS(pravon_picture_scaler_parent_class)->sink_event(transform, event);
}

// The decoder in front writes its pictures into picture memory, which it can
// hand on without a copy while libav still keeps them (uGstPictureMemory.h).
gboolean ProposeAllocation(GstBaseTransform *transform, GstQuery *decided, GstQuery *query) {
  if (gst_base_transform_is_passthrough(transform))
    return GST_BASE_TRANSFORM_CLASS(pravon_picture_scaler_parent_class)->propose_allocation(transform, decided, query);
  GstCaps *caps = nullptr;
  gboolean needPool = FALSE;
  gst_query_parse_allocation(query, &caps, &needPool);
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps))
    return FALSE;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  gst_query_add_allocation_param(query, PictureAllocator(), &params);
  if (needPool) {
    TGstRef<GstBufferPool> pool(MakePicturePool());
    GstStructure *config = gst_buffer_pool_get_config(pool.get());
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(info.size), 0, 0);
    gst_buffer_pool_config_set_allocator(config, PictureAllocator(), &params);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    if (!gst_buffer_pool_set_config(pool.get(), config))
      return FALSE;
    gst_query_add_allocation_pool(query, pool.get(), static_cast<guint>(info.size), 0, 0);
  }
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  return TRUE;
}

gboolean Stop(GstBaseTransform *transform) {
  FreeScaling(ScalerOf(transform));
  return TRUE;
}

void Finalize(GObject *object) {
  FreeScaling(ScalerOf(object));
  g_mutex_clear(&ScalerOf(object)->lock);
  G_OBJECT_CLASS(pravon_picture_scaler_parent_class)->finalize(object);
}

void AddTemplate(GstElementClass *element, const char *name, GstPadDirection direction, const std::string &caps) {
  TGstCaps parsed(gst_caps_from_string(caps.c_str()));
  gst_element_class_add_pad_template(element, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, parsed.get()));
}

constexpr const char *FactoryName = "pravonpicturescaler";

} // namespace

static void pravon_picture_scaler_class_init(PravonPictureScalerClass *type) {
  auto *element = GST_ELEMENT_CLASS(type);
  AddTemplate(element, "sink", GST_PAD_SINK, TemplateCaps(SinkFormatList()));
  AddTemplate(element, "src", GST_PAD_SRC, TemplateCaps(SourceFormatList()));
  gst_element_class_set_static_metadata(element, "Picture scaler", "Filter/Converter/Video/Scaler",
                                        "Scales a picture (zimg or libswscale, Lanczos) and converts it to RGB",
                                        "Pravon");
  G_OBJECT_CLASS(type)->finalize = Finalize;
  auto *transform = GST_BASE_TRANSFORM_CLASS(type);
  transform->transform_caps = TransformCaps;
  transform->fixate_caps = FixateCaps;
  transform->sink_event = SinkEvent;
  transform->stop = Stop;
  transform->propose_allocation = ProposeAllocation;
  auto *filter = GST_VIDEO_FILTER_CLASS(type);
  filter->set_info = SetInfo;
  filter->transform_frame = TransformFrame;
}

static void pravon_picture_scaler_init(PravonPictureScaler *scaler) {
  g_mutex_init(&scaler->lock);
  scaler->scaling = nullptr;
  scaler->orientation = TOrientation::Upright;
}

TGstElement MakePictureScaler() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    gst_element_register(nullptr, FactoryName, GST_RANK_NONE, pravon_picture_scaler_get_type());
  });
  return MakeElement(FactoryName);
}

bool ConvertPictureToBgrx(const GstVideoFrame &yuv, int firstRow, int rows, uint8_t *target, int targetStride) {
  const std::optional<TYuvMatrix> matrix = MatrixOf(yuv.info);
  const std::optional<TRgbLayout> layout = LayoutOf(GST_VIDEO_FORMAT_BGRx);
  if (!matrix || !layout || firstRow < 0 || rows < 0 || firstRow + rows > GST_VIDEO_FRAME_HEIGHT(&yuv))
    return false;
  ConvertToRgb(*matrix, *layout, &yuv, firstRow, rows, target, targetStride);
  return true;
}

GstSample *CopyShownPlanes(GstElement *element) {
  if (!element || G_OBJECT_TYPE(element) != pravon_picture_scaler_get_type())
    return nullptr;
  PravonPictureScaler *scaler = ScalerOf(element);
  // Asked from the user-interface thread, which never waits for a picture
  // being scaled (a huge one takes long): none is copied then.
  if (!g_mutex_trylock(&scaler->lock))
    return nullptr;
  const std::unique_ptr<GMutex, decltype(&g_mutex_unlock)> held(&scaler->lock, g_mutex_unlock);
  const TScaling *scaling = scaler->scaling;
  // Only planes that uYuvToRgb converted for the screen: those give back
  // the very pixels shown.
  if (!scaling || !scaling->matrix || !scaling->scaled)
    return nullptr;
  const TPicture &planes = scaling->oriented ? scaling->oriented : scaling->scaled;
  const std::unique_ptr<GstBuffer, BufferUnref> copy(gst_buffer_copy_deep(planes.buffer.get()));
  TGstCaps caps(gst_video_info_to_caps(const_cast<GstVideoInfo *>(&planes.info)));
  if (!copy || !caps)
    return nullptr;
  // The planes' own offsets and strides (aligned), which caps do not carry.
  GstVideoInfo layout = planes.info;
  gst_buffer_add_video_meta_full(copy.get(), GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&layout),
                                 GST_VIDEO_INFO_WIDTH(&layout), GST_VIDEO_INFO_HEIGHT(&layout),
                                 GST_VIDEO_INFO_N_PLANES(&layout), layout.offset, layout.stride);
  return gst_sample_new(copy.get(), caps.get(), nullptr, nullptr);
}
