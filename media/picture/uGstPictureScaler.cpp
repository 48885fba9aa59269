#include "media/picture/uGstPictureScaler.h"
#include "media/gst/uGstElements.h"
#include "media/picture/uGstPictureMemory.h"
#include "media/picture/uYuvToRgb.h"

#include <array>
#include <memory>
#include <optional>
#include <gst/video/gstvideofilter.h>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// The picture formats both sides know, in GStreamer's and libswscale's names,
// and the planar 8-bit form each is scaled into before it is converted to RGB
// (none: libswscale turns it into the screen's format at once). Planar
// formats pass their planes in memory order; swapped ones carry V before U
// there, where libswscale wants U first.
struct FormatPair {
  GstVideoFormat gst;
  AVPixelFormat av;
  GstVideoFormat scaled = GST_VIDEO_FORMAT_UNKNOWN;
  bool swapped = false;
};

constexpr GstVideoFormat To420 = GST_VIDEO_FORMAT_I420, To422 = GST_VIDEO_FORMAT_Y42B,
                         To444 = GST_VIDEO_FORMAT_Y444;

// What the decoders hand over (the sink side).
constexpr std::array PictureFormats{
    FormatPair{GST_VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P, To420},
    FormatPair{GST_VIDEO_FORMAT_YV12, AV_PIX_FMT_YUV420P, To420, true},
    FormatPair{GST_VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12, To420},
    FormatPair{GST_VIDEO_FORMAT_NV21, AV_PIX_FMT_NV21, To420},
    FormatPair{GST_VIDEO_FORMAT_Y42B, AV_PIX_FMT_YUV422P, To422},
    FormatPair{GST_VIDEO_FORMAT_Y444, AV_PIX_FMT_YUV444P, To444},
    FormatPair{GST_VIDEO_FORMAT_Y41B, AV_PIX_FMT_YUV411P, To420},
    FormatPair{GST_VIDEO_FORMAT_YUV9, AV_PIX_FMT_YUV410P, To420},
    FormatPair{GST_VIDEO_FORMAT_A420, AV_PIX_FMT_YUVA420P, To420},
    FormatPair{GST_VIDEO_FORMAT_NV16, AV_PIX_FMT_NV16, To422},
    FormatPair{GST_VIDEO_FORMAT_NV24, AV_PIX_FMT_NV24, To444},
    FormatPair{GST_VIDEO_FORMAT_YUY2, AV_PIX_FMT_YUYV422, To422},
    FormatPair{GST_VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422, To422},
    FormatPair{GST_VIDEO_FORMAT_YVYU, AV_PIX_FMT_YVYU422, To422},
    FormatPair{GST_VIDEO_FORMAT_I420_10LE, AV_PIX_FMT_YUV420P10LE, To420},
    FormatPair{GST_VIDEO_FORMAT_I422_10LE, AV_PIX_FMT_YUV422P10LE, To422},
    FormatPair{GST_VIDEO_FORMAT_Y444_10LE, AV_PIX_FMT_YUV444P10LE, To444},
    FormatPair{GST_VIDEO_FORMAT_I420_12LE, AV_PIX_FMT_YUV420P12LE, To420},
    FormatPair{GST_VIDEO_FORMAT_P010_10LE, AV_PIX_FMT_P010LE, To420},
    FormatPair{GST_VIDEO_FORMAT_GRAY8, AV_PIX_FMT_GRAY8, GST_VIDEO_FORMAT_GRAY8},
    FormatPair{GST_VIDEO_FORMAT_GRAY16_LE, AV_PIX_FMT_GRAY16LE, GST_VIDEO_FORMAT_GRAY8},
    FormatPair{GST_VIDEO_FORMAT_GBR, AV_PIX_FMT_GBRP},
    FormatPair{GST_VIDEO_FORMAT_RGB, AV_PIX_FMT_RGB24},
    FormatPair{GST_VIDEO_FORMAT_BGR, AV_PIX_FMT_BGR24},
};

// What the X sinks draw (the source side), the usual 24-bit visual first.
constexpr std::array ScreenFormats{
    FormatPair{GST_VIDEO_FORMAT_BGRx, AV_PIX_FMT_BGR0},   FormatPair{GST_VIDEO_FORMAT_RGBx, AV_PIX_FMT_RGB0},
    FormatPair{GST_VIDEO_FORMAT_xRGB, AV_PIX_FMT_0RGB},   FormatPair{GST_VIDEO_FORMAT_xBGR, AV_PIX_FMT_0BGR},
    FormatPair{GST_VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA},   FormatPair{GST_VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA},
    FormatPair{GST_VIDEO_FORMAT_ARGB, AV_PIX_FMT_ARGB},   FormatPair{GST_VIDEO_FORMAT_ABGR, AV_PIX_FMT_ABGR},
    FormatPair{GST_VIDEO_FORMAT_RGB16, AV_PIX_FMT_RGB565}, FormatPair{GST_VIDEO_FORMAT_BGR16, AV_PIX_FMT_BGR565},
    FormatPair{GST_VIDEO_FORMAT_RGB15, AV_PIX_FMT_RGB555},
};

// Planar YUV at the area's size, for a picture kept to be converted later
// (`ConvertPictureToBgrx`): what the scaler would convert, before converting.
constexpr std::array PlanarOutputs{
    FormatPair{GST_VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P},
    FormatPair{GST_VIDEO_FORMAT_Y42B, AV_PIX_FMT_YUV422P},
    FormatPair{GST_VIDEO_FORMAT_Y444, AV_PIX_FMT_YUV444P},
};

template <std::size_t N> const FormatPair *FindFormat(const std::array<FormatPair, N> &table, GstVideoFormat format) {
  for (const FormatPair &pair : table)
    if (pair.gst == format)
      return &pair;
  return nullptr;
}

// Byte places of red, green, blue and the fourth byte of the 32-bit screen formats.
struct LayoutPair {
  GstVideoFormat gst;
  TRgbLayout layout;
};
constexpr std::array Layouts{
    LayoutPair{GST_VIDEO_FORMAT_BGRx, {2, 1, 0, 3}}, LayoutPair{GST_VIDEO_FORMAT_BGRA, {2, 1, 0, 3}},
    LayoutPair{GST_VIDEO_FORMAT_RGBx, {0, 1, 2, 3}}, LayoutPair{GST_VIDEO_FORMAT_RGBA, {0, 1, 2, 3}},
    LayoutPair{GST_VIDEO_FORMAT_xRGB, {1, 2, 3, 0}}, LayoutPair{GST_VIDEO_FORMAT_ARGB, {1, 2, 3, 0}},
    LayoutPair{GST_VIDEO_FORMAT_xBGR, {3, 2, 1, 0}}, LayoutPair{GST_VIDEO_FORMAT_ABGR, {3, 2, 1, 0}},
};

std::optional<TRgbLayout> LayoutOf(GstVideoFormat format) {
  for (const LayoutPair &pair : Layouts)
    if (pair.gst == format)
      return pair.layout;
  return std::nullopt;
}

template <std::size_t N> std::string FormatNames(const std::array<FormatPair, N> &table) {
  std::string formats;
  for (const FormatPair &pair : table)
    formats += std::string(formats.empty() ? "" : ", ") + gst_video_format_to_string(pair.gst);
  return formats;
}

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

// The work for one negotiated pair of formats and sizes: libswscale scales
// (its Lanczos filter with SIMD code) into planar 8-bit YUV at the area's
// size; then uYuvToRgb converts to the screen's RGB, exactly (libswscale's
// and GStreamer's own fast conversions are three levels off), or, for the
// rare 16-bit screens, GStreamer's converter. RGB pictures are scaled by
// libswscale alone.
//
// Planar pictures that keep their chroma subsampling (I420 and its kin, what
// the decoders nearly always give) are scaled plane by plane: Lanczos for
// luma, where the eye sees detail, and bilinear for the two chroma planes
// (widened by libswscale when shrinking, so it does not alias either). That
// takes a fifth off the scaling; the chroma planes are a third of the work
// and carry little detail to keep.
struct TScaling {
  std::unique_ptr<SwsContext, SwsFree> scale;  // all planes, or luma alone when chroma is set
  std::unique_ptr<SwsContext, SwsFree> chroma; // each chroma plane, one at a time
  GstVideoInfo scaledInfo{};
  std::unique_ptr<GstBuffer, BufferUnref> scaled; // the picture between the two steps
  std::optional<TYuvMatrix> matrix;               // set: uYuvToRgb converts
  TRgbLayout layout{};
  std::unique_ptr<GstVideoConverter, ConverterFree> convert; // set: GStreamer's converter converts
  bool keepsYuv = false; // neither: the scaled planes are the output
  bool swapped = false;
};

} // namespace

// The GObject type: a GstVideoFilter holding the work for its caps.
struct PravonPictureScaler {
  GstVideoFilter parent;
  TScaling *scaling;
};
struct PravonPictureScalerClass {
  GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(PravonPictureScaler, pravon_picture_scaler, GST_TYPE_VIDEO_FILTER)

namespace {

PravonPictureScaler *ScalerOf(gpointer object) { return reinterpret_cast<PravonPictureScaler *>(object); }

void FreeScaling(PravonPictureScaler *scaler) {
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
  // Planar YUV out (a picture kept for later): the subsampling the input is
  // scaled in, and the input's colour description, which its later
  // conversion applies.
  const char *inFormat = gst_structure_get_string(from, "format");
  const FormatPair *picture =
      inFormat ? FindFormat(PictureFormats, gst_video_format_from_string(inFormat)) : nullptr;
  if (picture && picture->scaled != GST_VIDEO_FORMAT_UNKNOWN && gst_structure_has_field(to, "format"))
    gst_structure_fixate_field_string(to, "format", gst_video_format_to_string(picture->scaled));
  const char *outFormat = gst_structure_get_string(to, "format");
  if (outFormat && FindFormat(PlanarOutputs, gst_video_format_from_string(outFormat)))
    for (const char *field : {"colorimetry", "chroma-site"})
      if (const GValue *value = gst_structure_get_value(from, field))
        gst_structure_set_value(to, field, value);
  return gst_caps_fixate(othercaps);
}

SwsContext *MakeScale(const GstVideoInfo *in, AVPixelFormat from, int width, int height, AVPixelFormat to) {
  return sws_getContext(GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in), from, width, height, to, SWS_LANCZOS,
                        nullptr, nullptr, nullptr);
}

// One 8-bit plane to another: component `plane` of `in` to that of `out`.
SwsContext *MakePlaneScale(const GstVideoInfo *in, const GstVideoInfo *out, int plane, int filter) {
  return sws_getContext(GST_VIDEO_INFO_COMP_WIDTH(in, plane), GST_VIDEO_INFO_COMP_HEIGHT(in, plane), AV_PIX_FMT_GRAY8,
                        GST_VIDEO_INFO_COMP_WIDTH(out, plane), GST_VIDEO_INFO_COMP_HEIGHT(out, plane),
                        AV_PIX_FMT_GRAY8, filter, nullptr, nullptr, nullptr);
}

// Three 8-bit planes, the same subsampling on both sides.
bool ScalesPlaneByPlane(const FormatPair &from) {
  return from.av == AV_PIX_FMT_YUV420P || from.av == AV_PIX_FMT_YUV422P || from.av == AV_PIX_FMT_YUV444P;
}

// libswscale's vector code writes a row only where it starts on a 16-byte
// boundary (its vertical filter falls back to 64-bit MMX code otherwise, a
// third slower in all), so the planes between the two steps start and
// stride on 64 bytes.
constexpr guint PlaneAlignment = 64;

void AlignPlanes(GstVideoInfo &info) {
  GstVideoAlignment alignment;
  gst_video_alignment_reset(&alignment);
  for (guint plane = 0; plane < GST_VIDEO_MAX_PLANES; ++plane)
    alignment.stride_align[plane] = PlaneAlignment - 1;
  gst_video_info_align(&info, &alignment);
}

GstBuffer *AllocateAligned(gsize size) {
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = PlaneAlignment - 1;
  return gst_buffer_new_allocate(nullptr, size, &params);
}

std::optional<TYuvMatrix> MatrixOf(const GstVideoInfo &scaled) {
  gdouble kr = 0, kb = 0;
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&scaled);
  if ((format != To420 && format != To422 && format != To444) ||
      !gst_video_color_matrix_get_Kr_Kb(scaled.colorimetry.matrix, &kr, &kb))
    return std::nullopt;
  return YuvMatrix(kr, kb, scaled.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255);
}

// Plans the work: scale, straight to RGB or to planar YUV, then convert.
std::unique_ptr<TScaling> PlanScaling(const GstVideoInfo *in, const GstVideoInfo *out) {
  const FormatPair *from = FindFormat(PictureFormats, GST_VIDEO_INFO_FORMAT(in));
  const FormatPair *to = FindFormat(ScreenFormats, GST_VIDEO_INFO_FORMAT(out));
  const bool keepsYuv = !to && from && from->scaled == GST_VIDEO_INFO_FORMAT(out) &&
                        FindFormat(PlanarOutputs, GST_VIDEO_INFO_FORMAT(out));
  if (!from || (!to && !keepsYuv))
    return nullptr;
  auto scaling = std::make_unique<TScaling>();
  scaling->swapped = from->swapped;
  const int width = GST_VIDEO_INFO_WIDTH(out), height = GST_VIDEO_INFO_HEIGHT(out);
  if (from->scaled == GST_VIDEO_FORMAT_UNKNOWN) { // RGB already: no matrix to apply
    scaling->scale.reset(MakeScale(in, from->av, width, height, to->av));
    return scaling->scale ? std::move(scaling) : nullptr;
  }
  GstVideoInfo &scaled = scaling->scaledInfo;
  gst_video_info_set_format(&scaled, from->scaled, width, height);
  scaled.colorimetry = in->colorimetry; // YUV to YUV keeps the values: same matrix and range
  scaled.chroma_site = in->chroma_site;
  scaled.fps_n = out->fps_n; // the converter wants both sides alike in all but format
  scaled.fps_d = out->fps_d;
  scaled.par_n = out->par_n;
  scaled.par_d = out->par_d;
  scaled.interlace_mode = out->interlace_mode;
  AlignPlanes(scaled);
  if (ScalesPlaneByPlane(*from)) {
    scaling->scale.reset(MakePlaneScale(in, &scaled, 0, SWS_LANCZOS));
    scaling->chroma.reset(MakePlaneScale(in, &scaled, 1, SWS_BILINEAR));
    if (!scaling->chroma)
      return nullptr;
  } else {
    scaling->scale.reset(MakeScale(in, from->av, width, height, FindFormat(PictureFormats, from->scaled)->av));
  }
  scaling->scaled.reset(AllocateAligned(GST_VIDEO_INFO_SIZE(&scaled)));
  if (keepsYuv) { // scaled as for the screen, to the pixel, then copied out
    scaling->keepsYuv = true;
    return scaling->scale ? std::move(scaling) : nullptr;
  }
  const std::optional<TRgbLayout> layout = LayoutOf(GST_VIDEO_INFO_FORMAT(out));
  scaling->matrix = layout ? MatrixOf(scaled) : std::nullopt;
  if (scaling->matrix)
    scaling->layout = *layout;
  else
    scaling->convert.reset(gst_video_converter_new(&scaled, const_cast<GstVideoInfo *>(out), nullptr));
  return scaling->scale && (scaling->matrix || scaling->convert) ? std::move(scaling) : nullptr;
}

gboolean SetInfo(GstVideoFilter *filter, GstCaps *, GstVideoInfo *in, GstCaps *, GstVideoInfo *out) {
  PravonPictureScaler *scaler = ScalerOf(filter);
  FreeScaling(scaler);
  const bool same = GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_INFO_FORMAT(out) &&
                    GST_VIDEO_INFO_WIDTH(in) == GST_VIDEO_INFO_WIDTH(out) &&
                    GST_VIDEO_INFO_HEIGHT(in) == GST_VIDEO_INFO_HEIGHT(out);
  gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), same);
  if (same)
    return TRUE;
  scaler->scaling = PlanScaling(in, out).release();
  return scaler->scaling != nullptr;
}

void Scale(const TScaling &scaling, const GstVideoFrame *in, const GstVideoFrame *out) {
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
  if (!scaling.chroma) {
    sws_scale(scaling.scale.get(), source.data(), sourceStride.data(), 0, GST_VIDEO_FRAME_HEIGHT(in), target.data(),
              targetStride.data());
    return;
  }
  for (guint plane = 0; plane < 3; ++plane)
    sws_scale(plane == 0 ? scaling.scale.get() : scaling.chroma.get(), &source[plane], &sourceStride[plane], 0,
              GST_VIDEO_FRAME_COMP_HEIGHT(in, plane), &target[plane], &targetStride[plane]);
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

GstFlowReturn TransformFrame(GstVideoFilter *filter, GstVideoFrame *in, GstVideoFrame *out) {
  const TScaling *scaling = ScalerOf(filter)->scaling;
  if (!scaling)
    return GST_FLOW_NOT_NEGOTIATED;
  if (!scaling->scaled) {
    Scale(*scaling, in, out);
    return GST_FLOW_OK;
  }
  GstVideoFrame scaled;
  if (!gst_video_frame_map(&scaled, &scaling->scaledInfo, scaling->scaled.get(), GST_MAP_READWRITE))
    return GST_FLOW_ERROR;
  Scale(*scaling, in, &scaled);
  if (scaling->keepsYuv)
    gst_video_frame_copy(out, &scaled);
  else if (scaling->matrix)
    ConvertToRgb(*scaling->matrix, scaling->layout, &scaled, 0, GST_VIDEO_FRAME_HEIGHT(&scaled),
                 static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(out, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(out, 0));
  else
    gst_video_converter_frame(scaling->convert.get(), &scaled, out);
  gst_video_frame_unmap(&scaled);
  return GST_FLOW_OK;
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
  AddTemplate(element, "sink", GST_PAD_SINK, TemplateCaps(FormatNames(PictureFormats)));
  AddTemplate(element, "src", GST_PAD_SRC,
              TemplateCaps(FormatNames(ScreenFormats) + ", " + FormatNames(PlanarOutputs)));
  gst_element_class_set_static_metadata(element, "Picture scaler", "Filter/Converter/Video/Scaler",
                                        "Scales a picture (libswscale, Lanczos) and converts it to RGB",
                                        "Pravon");
  G_OBJECT_CLASS(type)->finalize = Finalize;
  auto *transform = GST_BASE_TRANSFORM_CLASS(type);
  transform->transform_caps = TransformCaps;
  transform->fixate_caps = FixateCaps;
  transform->stop = Stop;
  transform->propose_allocation = ProposeAllocation;
  auto *filter = GST_VIDEO_FILTER_CLASS(type);
  filter->set_info = SetInfo;
  filter->transform_frame = TransformFrame;
}

static void pravon_picture_scaler_init(PravonPictureScaler *scaler) { scaler->scaling = nullptr; }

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
