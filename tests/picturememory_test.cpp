// Picture memory: a copy of a picture the decoder still holds is a read-only
// view of the same bytes, writing to it gets a real copy, and the pool does
// not hand a viewed buffer out again. Then through real decoding: the
// decoder's pictures reach the scaler in picture memory, and each picture
// that waits in a queue is still itself when the scaler takes it.

#include "media/gst/uGstHandles.h"
#include "media/picture/uGstPictureMemory.h"
#include "media/picture/uGstPictureScaler.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Media(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

constexpr int Width = 64, Height = 48;

GstBufferPool *InitializedPicturePool() {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  return MakePicturePool();
}

struct TPool {
  TGstRef<GstBufferPool> Pool;
  GstVideoInfo Info;

  explicit TPool(guint maxBuffers) : Pool(InitializedPicturePool()) {
    gst_video_info_set_format(&Info, GST_VIDEO_FORMAT_I420, Width, Height);
    TGstCaps caps(gst_video_info_to_caps(&Info));
    GstStructure *config = gst_buffer_pool_get_config(Pool.get());
    gst_buffer_pool_config_set_params(config, caps.get(), static_cast<guint>(Info.size), 0, maxBuffers);
    EXPECT_TRUE(gst_buffer_pool_set_config(Pool.get(), config));
    EXPECT_TRUE(gst_buffer_pool_set_active(Pool.get(), TRUE));
  }
  ~TPool() { gst_buffer_pool_set_active(Pool.get(), FALSE); }

  GstBuffer *Acquire(bool wait = true) {
    GstBuffer *buffer = nullptr;
    GstBufferPoolAcquireParams params{};
    params.flags = wait ? GST_BUFFER_POOL_ACQUIRE_FLAG_NONE : GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    return gst_buffer_pool_acquire_buffer(Pool.get(), &buffer, &params) == GST_FLOW_OK ? buffer : nullptr;
  }
};

const guint8 *DataOf(GstBuffer *buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    return nullptr;
  const guint8 *data = map.data;
  gst_buffer_unmap(buffer, &map);
  return data;
}

} // namespace

TEST(PictureMemory, ACopyOfAPictureHeldForWritingSharesItsBytesAndWritingToItCopies) {
  TPool pool(0);
  GstBuffer *picture = pool.Acquire();
  ASSERT_TRUE(picture);
  ASSERT_TRUE(gst_memory_is_type(gst_buffer_peek_memory(picture, 0), "PravonPictureMemory"));
  gst_buffer_memset(picture, 0, 0x5a, gst_buffer_get_size(picture));
  // As the decoder does: kept mapped for writing while handed on.
  GstVideoFrame held;
  ASSERT_TRUE(gst_video_frame_map(&held, &pool.Info, picture, GST_MAP_READWRITE));
  const guint8 *bytes = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&held, 0));

  GstBuffer *handedOn = gst_buffer_make_writable(gst_buffer_ref(picture));
  ASSERT_NE(handedOn, picture);
  EXPECT_TRUE(IsPictureView(gst_buffer_peek_memory(handedOn, 0)));
  EXPECT_EQ(DataOf(handedOn), DataOf(picture)) << "the copy is a view of the same bytes";

  // Written to, the view becomes a copy of its own; the picture is untouched.
  GstMapInfo written;
  ASSERT_TRUE(gst_buffer_map(handedOn, &written, GST_MAP_WRITE));
  EXPECT_NE(written.data, DataOf(picture));
  EXPECT_EQ(written.data[0], 0x5a) << "the copy has the picture's bytes";
  std::memset(written.data, 0x11, written.size);
  gst_buffer_unmap(handedOn, &written);
  EXPECT_EQ(bytes[0], 0x5a);
  EXPECT_FALSE(IsPictureView(gst_buffer_peek_memory(handedOn, 0)));

  gst_buffer_unref(handedOn);
  gst_video_frame_unmap(&held);
  gst_buffer_unref(picture);
}

TEST(PictureMemory, ACopyOfABlockNobodyHoldsForWritingIsItsOwn) {
  TPool pool(0);
  GstBuffer *picture = pool.Acquire();
  ASSERT_TRUE(picture);
  GstMemory *copy = gst_memory_copy(gst_buffer_peek_memory(picture, 0), 0, -1);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(IsPictureView(copy));
  GstMapInfo map;
  ASSERT_TRUE(gst_memory_map(copy, &map, GST_MAP_WRITE)) << "a copy can be written";
  EXPECT_NE(map.data, DataOf(picture));
  gst_memory_unmap(copy, &map);
  gst_memory_unref(copy);
  gst_buffer_unref(picture);
}

TEST(PictureMemory, AViewedBufferIsNotHandedOutAgainUntilTheViewIsGone) {
  TPool pool(1);
  GstBuffer *picture = pool.Acquire();
  ASSERT_TRUE(picture);
  GstMapInfo held;
  ASSERT_TRUE(gst_buffer_map(picture, &held, GST_MAP_READWRITE));
  GstMemory *view = gst_memory_copy(gst_buffer_peek_memory(picture, 0), 0, -1);
  ASSERT_TRUE(IsPictureView(view));
  gst_buffer_unmap(picture, &held);
  gst_buffer_unref(picture); // the decoder is done with it; the view is not

  EXPECT_EQ(pool.Acquire(false), nullptr) << "the only buffer is still shown";
  gst_memory_unref(view);
  GstBuffer *again = pool.Acquire(false);
  EXPECT_EQ(again, picture) << "back in the pool once the view is gone";
  if (again)
    gst_buffer_unref(again);
}

TEST(PictureMemory, BlocksHonourAlignmentPrefixAndZeroedPadding) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = 127;
  params.prefix = 16;
  params.padding = 32;
  params.flags = GstMemoryFlags(GST_MEMORY_FLAG_ZERO_PREFIXED | GST_MEMORY_FLAG_ZERO_PADDED);
  GstMemory *block = gst_allocator_alloc(PictureAllocator(), 1000, &params);
  ASSERT_TRUE(block);
  GstMapInfo map;
  ASSERT_TRUE(gst_memory_map(block, &map, GST_MAP_READWRITE));
  EXPECT_EQ(map.size, 1000u);
  EXPECT_EQ((reinterpret_cast<guintptr>(map.data) - params.prefix) % 128, 0u);
  const guint8 *start = map.data - params.prefix;
  for (gsize i = 0; i < params.prefix; ++i)
    ASSERT_EQ(start[i], 0) << "prefix byte " << i;
  for (gsize i = 0; i < params.padding; ++i)
    ASSERT_EQ(map.data[map.size + i], 0) << "padding byte " << i;
  gst_memory_unmap(block, &map);
  gst_memory_unref(block);
}

// libswscale's vector loads run on past a picture's last row: every block,
// from the allocator or a pool, small or large, with or without asked-for
// padding, owns PictureReadPadding bytes after the picture (written here,
// which AddressSanitizer checks to the byte).
TEST(PictureMemory, EveryBlockHasRoomForWhatLibswscaleReadsPastThePicture) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  for (const gsize size : {gsize{24}, gsize{1000}, gsize{3 * 4096 + 5}})
    for (const gsize padding : {gsize{0}, gsize{16}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(padding) + " padding");
      GstAllocationParams params;
      gst_allocation_params_init(&params);
      params.padding = padding;
      GstMemory *block = gst_allocator_alloc(PictureAllocator(), size, &params);
      ASSERT_TRUE(block);
      GstMapInfo map;
      ASSERT_TRUE(gst_memory_map(block, &map, GST_MAP_READWRITE));
      ASSERT_GE(map.maxsize, size + PictureReadPadding);
      std::memset(map.data + size, 0x5a, PictureReadPadding);
      gst_memory_unmap(block, &map);
      gst_memory_unref(block);
    }
  TPool pool(0);
  GstBuffer *picture = pool.Acquire();
  ASSERT_TRUE(picture);
  GstMemory *memory = gst_buffer_peek_memory(picture, 0);
  EXPECT_GE(memory->maxsize, memory->offset + memory->size + PictureReadPadding);
  gst_buffer_unref(picture);
}

namespace {

// The mean luma of each picture the scaler gave (shrunk to 32x24), and how
// many of the pictures it took were in picture memory.
struct TDecoded {
  std::vector<double> Lumas;
  int InPictureMemory = 0, Views = 0, Taken = 0;
};

GstPadProbeReturn CountPictureMemory(GstPad *, GstPadProbeInfo *info, gpointer data) {
  auto *decoded = static_cast<TDecoded *>(data);
  GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  ++decoded->Taken;
  if (gst_memory_is_type(gst_buffer_peek_memory(buffer, 0), "PravonPictureMemory"))
    ++decoded->InPictureMemory;
  if (IsPictureView(gst_buffer_peek_memory(buffer, 0)))
    ++decoded->Views;
  g_usleep(2000); // slower than the decoder: pictures wait in the queue

  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn RecordLuma(GstPad *, GstPadProbeInfo *info, gpointer data) {
  GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    double sum = 0;
    for (gsize i = 0; i < 32 * 24; ++i)
      sum += map.data[i];
    static_cast<TDecoded *>(data)->Lumas.push_back(sum / (32 * 24));
    gst_buffer_unmap(buffer, &map);
  }
  return GST_PAD_PROBE_OK;
}

// Decodes `file` through a queue that keeps several pictures waiting in
// front of the scaler, as the output's queue and the sink's clock do.
TDecoded DecodeThroughScaler(const std::string &file) {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  TDecoded decoded;
  const std::string description = "filesrc location=\"" + file +
                                  "\" ! decodebin ! queue max-size-buffers=6 max-size-bytes=0 max-size-time=0 "
                                  "name=waiting";
  TGstElement pipeline = SinkFloating(gst_parse_launch(description.c_str(), nullptr));
  if (!pipeline)
    return decoded;
  TGstElement scaler = MakePictureScaler();
  TGstElement size = SinkFloating(gst_element_factory_make("capsfilter", nullptr));
  TGstCaps caps(gst_caps_from_string("video/x-raw, format=I420, width=32, height=24"));
  g_object_set(size.get(), "caps", caps.get(), nullptr);
  TGstElement sink = SinkFloating(gst_element_factory_make("fakesink", nullptr));
  g_object_set(sink.get(), "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline.get()), scaler.get(), size.get(), sink.get(), nullptr);
  TGstElement waiting(gst_bin_get_by_name(GST_BIN(pipeline.get()), "waiting"));
  EXPECT_TRUE(gst_element_link_many(waiting.get(), scaler.get(), size.get(), sink.get(), nullptr));
  TGstPad input(gst_element_get_static_pad(scaler.get(), "sink"));
  gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, CountPictureMemory, &decoded, nullptr);
  TGstPad output(gst_element_get_static_pad(sink.get(), "sink"));
  gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, RecordLuma, &decoded, nullptr);

  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  TGstBus bus(gst_element_get_bus(pipeline.get()));
  TGstMessage end(gst_bus_timed_pop_filtered(bus.get(), 30 * GST_SECOND,
                                             GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  EXPECT_TRUE(end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS) << "decoding did not reach the end";
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return decoded;
}

} // namespace

// Picture N of the file is a flat grey of luma 16 + N; B-frames make the
// decoder keep pictures it has handed on.
TEST(PictureMemory, DecodedPicturesReachTheScalerInPictureMemoryAndStayThemselves) {
  const TDecoded decoded = DecodeThroughScaler(Media("counted.mp4"));
  ASSERT_EQ(decoded.Lumas.size(), 200u);
  for (size_t n = 0; n < decoded.Lumas.size(); ++n)
    ASSERT_NEAR(decoded.Lumas[n], 16.0 + static_cast<double>(n), 1.0) << "picture " << n;
  // The first pictures may come before the decoder has taken the scaler's
  // pool (it decodes into one of its own until then).
  EXPECT_GE(decoded.InPictureMemory, decoded.Taken - 8) << "of " << decoded.Taken << " pictures";
  EXPECT_GT(decoded.Views, decoded.Taken / 2) << "pictures the decoder still held were handed on as views";
}
