/*
 * Builds a zimg graph once for one pair of sizes and one filter, then runs it on planes of those
 * sizes. Make gives null when a size, the graph or the scratch memory fails, so an object that
 * exists is ready to run. Resize takes no sizes: its planes must have the ones given to Make.
 */
#include "media/picture/uPlaneResize.h"

#include <zimg.h>

#include <cstdlib>

namespace {

struct GraphFree {
  void operator()(zimg_filter_graph *graph) const { zimg_filter_graph_free(graph); }
};
struct AlignedFree {
  void operator()(void *block) const { std::free(block); }
};

zimg_image_format PlaneFormat(int width, int height) {
  zimg_image_format format;
  // Fills every field first; the assignments below would be lost if it came after them.
  zimg_image_format_default(&format, ZIMG_API_VERSION);
  format.width = static_cast<unsigned>(width);
  format.height = static_cast<unsigned>(height);
  format.pixel_type = ZIMG_PIXEL_BYTE;
  format.color_family = ZIMG_COLOR_GREY;
  return format;
}

} // namespace

struct TPlaneResize::TGraph {
  std::unique_ptr<zimg_filter_graph, GraphFree> graph;
  // Written during each Resize, although that method is const, so one object serves one call at a
  // time.
  std::unique_ptr<void, AlignedFree> scratch; // zimg's rows between its passes
};

TPlaneResize::TPlaneResize(std::unique_ptr<TGraph> graph) : FGraph(std::move(graph)) {}
// Defined here because TGraph is incomplete in the header, where its deleter could not be
// compiled.
TPlaneResize::~TPlaneResize() = default;

std::unique_ptr<TPlaneResize> TPlaneResize::Make(int inWidth, int inHeight, int outWidth, int outHeight,
                                                 TResizeFilter filter) {
  if (inWidth <= 0 || inHeight <= 0 || outWidth <= 0 || outHeight <= 0)
    return nullptr;
  const zimg_image_format in = PlaneFormat(inWidth, inHeight), out = PlaneFormat(outWidth, outHeight);
  zimg_graph_builder_params params;
  zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
  params.resample_filter = filter == TResizeFilter::Lanczos ? ZIMG_RESIZE_LANCZOS : ZIMG_RESIZE_BILINEAR;
  params.filter_param_a = 3; // lobes, as libswscale's Lanczos
  params.cpu_type = ZIMG_CPU_AUTO; // 32-byte vectors at most: Alignment
  auto graph = std::make_unique<TGraph>();
  graph->graph.reset(zimg_filter_graph_build(&in, &out, &params));
  size_t scratch = 0;
  if (!graph->graph || zimg_filter_graph_get_tmp_size(graph->graph.get(), &scratch) != ZIMG_ERROR_SUCCESS)
    return nullptr;
  // aligned_alloc wants a multiple of the alignment: 100 bytes become (100 + 31) / 32 * 32 = 128.
  // A size of 0 becomes 32, so a null block can only mean failure.
  const size_t rounded = (scratch + Alignment - 1) / Alignment * Alignment;
  graph->scratch.reset(std::aligned_alloc(Alignment, rounded ? rounded : Alignment));
  if (!graph->scratch)
    return nullptr;
  return std::unique_ptr<TPlaneResize>(new TPlaneResize(std::move(graph)));
}

bool TPlaneResize::Aligned(const void *row, std::ptrdiff_t stride) {
  // A negative stride passes too when it is a multiple of 32, as -64 is.
  return reinterpret_cast<std::uintptr_t>(row) % Alignment == 0 && stride % static_cast<std::ptrdiff_t>(Alignment) == 0;
}

bool TPlaneResize::Resize(const uint8_t *in, std::ptrdiff_t inStride, uint8_t *out, std::ptrdiff_t outStride) const {
  if (!Aligned(in, inStride) || !Aligned(out, outStride))
    return false;
  zimg_image_buffer_const source{};
  source.version = ZIMG_API_VERSION;
  source.plane[0].data = in;
  source.plane[0].stride = inStride;
  // The whole plane is in memory, so zimg does not wrap row numbers as in a ring of a few lines.
  source.plane[0].mask = ZIMG_BUFFER_MAX;
  zimg_image_buffer target{};
  target.version = ZIMG_API_VERSION;
  target.plane[0].data = out;
  target.plane[0].stride = outStride;
  target.plane[0].mask = ZIMG_BUFFER_MAX;
  return zimg_filter_graph_process(FGraph->graph.get(), &source, &target, FGraph->scratch.get(), nullptr, nullptr,
                                   nullptr, nullptr) == ZIMG_ERROR_SUCCESS;
}
