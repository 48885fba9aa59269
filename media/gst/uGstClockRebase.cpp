#include "media/gst/uGstClockRebase.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstHandles.h"
#include "media/gst/uProgramStreamClock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr const char *RebasedDemuxer = "mpegpsdemux";

// How much of each end of the file is read to find its first and last pack:
// packs come every few kilobytes.
constexpr guint EndRead = 64 * 1024;
// Read around each block the demuxer pulls, so that a header cut by the
// block's edge is seen whole.
constexpr guint64 EdgeRead = 64;
static_assert(EdgeRead >= ps_clock::LongestHeader);

// The bytes from `offset` on, as many as the source gives up to `size`.
std::vector<uint8_t> Pull(GstPad *source, guint64 offset, guint size) {
  GstBuffer *raw = nullptr;
  if (size == 0 || gst_pad_get_range(source, offset, size, &raw) != GST_FLOW_OK || !raw)
    return {};
  std::vector<uint8_t> bytes(gst_buffer_get_size(raw));
  gst_buffer_extract(raw, 0, bytes.data(), bytes.size());
  gst_buffer_unref(raw);
  return bytes;
}

// What one demuxer's input needs, decided at its first read.
struct TRebase {
  std::mutex Lock; // the demuxer reads from its own thread and from seeks
  bool Decided = false;
  uint64_t Shift = 0;
};

uint64_t ShiftOfFile(GstPad *source) {
  gint64 size = 0;
  if (!gst_pad_query_duration(source, GST_FORMAT_BYTES, &size) || size <= 0)
    return 0;
  const std::vector<uint8_t> head = Pull(source, 0, EndRead);
  const guint64 tailStart = static_cast<guint64>(size) > EndRead ? static_cast<guint64>(size) - EndRead : 0;
  const std::vector<uint8_t> tail = Pull(source, tailStart, EndRead);
  const auto first = ps_clock::FirstPackClock(head);
  const auto last = ps_clock::LastPackClock(tail);
  return first && last ? ps_clock::ShiftAgainstWrap(*first, *last) : 0;
}

// The block the demuxer pulled, with every clock in it moved back by `shift`.
GstBuffer *Rebased(GstPad *source, GstBuffer *block, guint64 offset, uint64_t shift) {
  const gsize size = gst_buffer_get_size(block);
  const guint64 before = std::min(offset, EdgeRead);
  std::vector<uint8_t> window = Pull(source, offset - before, static_cast<guint>(before));
  if (window.size() != before)
    window.assign(before, 0); // nothing read: no header is found in zeros
  window.resize(before + size);
  gst_buffer_extract(block, 0, window.data() + before, size);
  const std::vector<uint8_t> after = Pull(source, offset + size, EdgeRead);
  window.insert(window.end(), after.begin(), after.end());
  ps_clock::ShiftClocks(window, shift);

  GstBuffer *rebased = gst_buffer_new_memdup(window.data() + before, size);
  gst_buffer_copy_into(rebased, block, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
  return rebased;
}

GstPadProbeReturn OnPull(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
  auto &rebase = *static_cast<TRebase *>(data);
  std::lock_guard guard(rebase.Lock);
  TGstPad source(gst_pad_get_peer(pad));
  if (!source)
    return GST_PAD_PROBE_OK;
  if (!rebase.Decided) {
    rebase.Decided = true;
    rebase.Shift = ShiftOfFile(source.get());
  }
  if (rebase.Shift == 0)
    return GST_PAD_PROBE_REMOVE; // a file that does not wrap: nothing more to do
  GstBuffer *block = GST_PAD_PROBE_INFO_BUFFER(info);
  GST_PAD_PROBE_INFO_DATA(info) = Rebased(source.get(), block, GST_PAD_PROBE_INFO_OFFSET(info), rebase.Shift);
  gst_buffer_unref(block);
  return GST_PAD_PROBE_OK;
}

void DeleteRebase(gpointer data) { delete static_cast<TRebase *>(data); }

void RebaseInputOf(GstElement *element) {
  if (FactoryNameOf(element) != RebasedDemuxer)
    return;
  TGstPad input(gst_element_get_static_pad(element, "sink"));
  if (input)
    gst_pad_add_probe(input.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_PULL | GST_PAD_PROBE_TYPE_BUFFER), OnPull,
                      new TRebase, DeleteRebase);
}

void OnElementSetup(GstElement *, GstElement *element, gpointer) { RebaseInputOf(element); }
void OnDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer) { RebaseInputOf(element); }

} // namespace

void RebaseWrappingClocksIn(GstElement *pipeline) {
  // playbin tells of each element it sets up, before the element starts;
  // another bin, of each element added anywhere below it.
  if (g_signal_lookup("element-setup", G_OBJECT_TYPE(pipeline)))
    g_signal_connect(pipeline, "element-setup", G_CALLBACK(OnElementSetup), nullptr);
  else
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(OnDeepElementAdded), nullptr);
}
