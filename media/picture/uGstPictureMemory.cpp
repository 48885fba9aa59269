#include "media/picture/uGstPictureMemory.h"

#include <gst/video/gstvideopool.h>

#include <cstring>

namespace {

constexpr const char *MemoryType = "PravonPictureMemory";
constexpr gsize CacheLine = 64;

// A block of picture memory, or a view of one. GstMemory comes first: the
// two are the same object to GStreamer.
struct TPictureMemory {
  GstMemory Memory;
  // The block's start; a view's is its block's.
  guint8 *Data = nullptr;
  // A view: the block it shows, a reference held.
  TPictureMemory *Block = nullptr;
  // A block of a pool's buffer: that buffer; a view: its block's, a
  // reference held.
  GstBuffer *Owner = nullptr;
};

TPictureMemory *PictureOf(GstMemory *memory) { return reinterpret_cast<TPictureMemory *>(memory); }

} // namespace

struct PravonPictureAllocator {
  GstAllocator parent;
};
struct PravonPictureAllocatorClass {
  GstAllocatorClass parent_class;
};
G_DEFINE_TYPE(PravonPictureAllocator, pravon_picture_allocator, GST_TYPE_ALLOCATOR)

namespace {

GstMemory *NewBlock(GstAllocator *allocator, gsize size, const GstAllocationParams &params) {
  const gsize align = params.align | (CacheLine - 1);
  // Room for what libswscale reads past the picture, wherever in the block
  // the picture ends; zeroed, so that what it reads there is defined.
  const gsize maxsize = size + params.prefix + params.padding + PictureReadPadding;
  auto *block = new TPictureMemory;
  block->Data = static_cast<guint8 *>(g_aligned_alloc(1, maxsize, align + 1));
  gst_memory_init(&block->Memory, params.flags, allocator, nullptr, maxsize, align, params.prefix, size);
  if (params.prefix && (params.flags & GST_MEMORY_FLAG_ZERO_PREFIXED))
    std::memset(block->Data, 0, params.prefix);
  std::memset(block->Data + params.prefix + size, 0, maxsize - params.prefix - size);
  return &block->Memory;
}

// A read-only view of `size` bytes of the block behind `memory`, from
// `offset` (relative to `memory`'s own offset) on.
GstMemory *NewView(GstMemory *memory, gssize offset, gsize size) {
  TPictureMemory *shown = PictureOf(memory);
  TPictureMemory *block = shown->Block ? shown->Block : shown;
  auto *view = new TPictureMemory;
  view->Data = block->Data;
  view->Block = block;
  gst_memory_ref(&block->Memory);
  // The pool's buffer stays out of the pool while the view lives, so that
  // nobody is given the block to write a new picture into meanwhile.
  if (block->Owner)
    view->Owner = gst_buffer_ref(block->Owner);
  // Not GStreamer's parent: that would lock the block for sharing, which
  // fails while the decoder has it mapped for writing.
  gst_memory_init(&view->Memory, GstMemoryFlags(GST_MEMORY_FLAGS(memory) | GST_MEMORY_FLAG_READONLY),
                  memory->allocator, nullptr, memory->maxsize, memory->align, memory->offset + offset, size);
  return &view->Memory;
}

GstMemory *Alloc(GstAllocator *allocator, gsize size, GstAllocationParams *params) {
  GstAllocationParams defaults;
  gst_allocation_params_init(&defaults);
  return NewBlock(allocator, size, params ? *params : defaults);
}

void Free(GstAllocator *, GstMemory *memory) {
  TPictureMemory *picture = PictureOf(memory);
  if (picture->Block) {
    gst_memory_unref(&picture->Block->Memory);
    if (picture->Owner)
      gst_buffer_unref(picture->Owner); // may go back to its pool now
  } else {
    g_aligned_free(picture->Data);
  }
  delete picture;
}

gpointer Map(GstMemory *memory, gsize, GstMapFlags) { return PictureOf(memory)->Data; }

void Unmap(GstMemory *) {}

GstMemory *Share(GstMemory *memory, gssize offset, gssize size) {
  if (size == -1)
    size = static_cast<gssize>(memory->size) > offset ? static_cast<gssize>(memory->size) - offset : 0;
  return NewView(memory, offset, static_cast<gsize>(size));
}

// Whether someone has the block mapped for writing while it is in a buffer
// (the decoder, for as long as libav keeps the picture): sharing it, which
// an exclusive lock tries, is refused then.
bool HeldForWriting(GstMemory *memory) {
  if (!gst_memory_lock(memory, GST_LOCK_FLAG_EXCLUSIVE))
    return true;
  gst_memory_unlock(memory, GST_LOCK_FLAG_EXCLUSIVE);
  return false;
}

// The whole of a block the decoder holds: a view (the holder keeps the
// block's buffer alive until then, and the view keeps it after). Anything
// else (a view, which is copied when someone wants to write to it, a part of
// a block, a block nobody holds for writing) is copied for real.
GstMemory *Copy(GstMemory *memory, gssize offset, gssize size) {
  if (size == -1)
    size = static_cast<gssize>(memory->size) > offset ? static_cast<gssize>(memory->size) - offset : 0;
  if (!PictureOf(memory)->Block && offset == 0 && static_cast<gsize>(size) == memory->size &&
      HeldForWriting(memory))
    return NewView(memory, 0, memory->size);
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  params.align = memory->align;
  GstMemory *copy = NewBlock(memory->allocator, static_cast<gsize>(size), params);
  std::memcpy(PictureOf(copy)->Data, PictureOf(memory)->Data + memory->offset + offset, static_cast<gsize>(size));
  return copy;
}

gboolean IsSpan(GstMemory *, GstMemory *, gsize *) { return FALSE; }

} // namespace

static void pravon_picture_allocator_class_init(PravonPictureAllocatorClass *type) {
  auto *allocator = GST_ALLOCATOR_CLASS(type);
  allocator->alloc = Alloc;
  allocator->free = Free;
}

static void pravon_picture_allocator_init(PravonPictureAllocator *self) {
  auto *allocator = GST_ALLOCATOR_CAST(self);
  allocator->mem_type = MemoryType;
  allocator->mem_map = Map;
  allocator->mem_unmap = Unmap;
  allocator->mem_share = Share;
  allocator->mem_copy = Copy;
  allocator->mem_is_span = IsSpan;
}

GstAllocator *PictureAllocator() {
  static GstAllocator *const allocator = [] {
    auto *made = GST_ALLOCATOR(g_object_new(pravon_picture_allocator_get_type(), nullptr));
    gst_object_ref_sink(made);
    GST_OBJECT_FLAG_SET(made, GST_OBJECT_FLAG_MAY_BE_LEAKED); // lives as long as the process
    return made;
  }();
  return allocator;
}

bool IsPictureView(GstMemory *memory) {
  return memory && gst_memory_is_type(memory, MemoryType) && PictureOf(memory)->Block;
}

struct PravonPicturePool {
  GstVideoBufferPool parent;
};
struct PravonPicturePoolClass {
  GstVideoBufferPoolClass parent_class;
};
G_DEFINE_TYPE(PravonPicturePool, pravon_picture_pool, GST_TYPE_VIDEO_BUFFER_POOL)

namespace {
gboolean SetConfig(GstBufferPool *pool, GstStructure *config) {
  GstAllocator *allocator = nullptr;
  GstAllocationParams params;
  if (gst_buffer_pool_config_get_allocator(config, &allocator, &params) && !allocator)
    gst_buffer_pool_config_set_allocator(config, PictureAllocator(), &params);
  return GST_BUFFER_POOL_CLASS(pravon_picture_pool_parent_class)->set_config(pool, config);
}

// Each block knows the buffer it was made for, which its views then keep.
GstFlowReturn AllocBuffer(GstBufferPool *pool, GstBuffer **buffer, GstBufferPoolAcquireParams *params) {
  const GstFlowReturn made =
      GST_BUFFER_POOL_CLASS(pravon_picture_pool_parent_class)->alloc_buffer(pool, buffer, params);
  if (made == GST_FLOW_OK)
    for (guint i = 0, n = gst_buffer_n_memory(*buffer); i < n; ++i) {
      GstMemory *memory = gst_buffer_peek_memory(*buffer, i);
      if (gst_memory_is_type(memory, MemoryType) && !PictureOf(memory)->Block)
        PictureOf(memory)->Owner = *buffer;
    }
  return made;
}

// A block can outlive its buffer (shared into another one): it forgets it.
void FreeBuffer(GstBufferPool *pool, GstBuffer *buffer) {
  for (guint i = 0, n = gst_buffer_n_memory(buffer); i < n; ++i) {
    GstMemory *memory = gst_buffer_peek_memory(buffer, i);
    if (gst_memory_is_type(memory, MemoryType) && PictureOf(memory)->Owner == buffer)
      PictureOf(memory)->Owner = nullptr;
  }
  GST_BUFFER_POOL_CLASS(pravon_picture_pool_parent_class)->free_buffer(pool, buffer);
}
} // namespace

static void pravon_picture_pool_class_init(PravonPicturePoolClass *type) {
  auto *pool = GST_BUFFER_POOL_CLASS(type);
  pool->set_config = SetConfig;
  pool->alloc_buffer = AllocBuffer;
  pool->free_buffer = FreeBuffer;
}

static void pravon_picture_pool_init(PravonPicturePool *) {}

GstBufferPool *MakePicturePool() {
  return GST_BUFFER_POOL(gst_object_ref_sink(g_object_new(pravon_picture_pool_get_type(), nullptr)));
}
