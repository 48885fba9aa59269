#pragma once
// Memory for decoded pictures that the decoder writes into directly and the
// output reads without a copy.
//
// libav keeps the pictures it decoded as references for the next ones, and
// gst-libav keeps them mapped for writing all that time. When the decoder
// base class hands such a picture on, it must make the buffer its own and
// copies the memory: with GStreamer's system memory that is a fresh 3 MB
// allocation and memcpy per 1080p picture; without direct rendering the
// decoder copies every picture out of libav instead, into a buffer that then
// stays allocated as long as libav keeps the picture. Either way each picture
// libav holds exists twice.
//
// A copy of this memory is a read-only view of the same bytes, valid because
// a decoder never writes to a picture it has handed on. Whoever asks to write
// to a view gets a real copy (mapping it for writing fails, and GStreamer then
// copies the view). A view keeps the pool's buffer it shows out of the pool,
// so nobody decodes a new picture into those bytes while they are shown.

#include <gst/gst.h>

// Bytes after a picture's last row that libswscale's vector code may read:
// its loads run on past a row's last pixel (up to 32 bytes were measured,
// for packed 24- and 32-bit RGB, NV12 and YUY2; libav's own frames keep at
// least 47). Every block of picture memory has them, inside its maxsize.
constexpr gsize PictureReadPadding = 64;

// The allocator of picture memory (one in the process, not owned by the
// caller). Its blocks are PictureReadPadding bytes longer than asked for.
GstAllocator *PictureAllocator();

// A new video buffer pool whose buffers live in PictureAllocator's memory
// (unless configured with another allocator) and stay out of the pool while
// viewed.
GstBufferPool *MakePicturePool();

// Whether the memory is a view made by copying picture memory.
bool IsPictureView(GstMemory *memory);
