#pragma once
// Coded pictures that no other picture is decoded from, and that would be
// shown before the decoder's segment starts, are dropped before the video
// decoder: an exact seek decodes from the key frame before its target, and
// every picture before the target is thrown away after decoding anyway; a
// picture nothing refers to need not be decoded at all. With x264's usual
// B-pictures that is about half of them (H.264 slices of nal_ref_idc 0;
// MPEG-1 and MPEG-2 B-pictures), so the seek takes about half the time.
//
// A picture without a stamp of its own, only a decoding time (AVI through
// the parser), is shown at most a few pictures after it is decoded: only
// pictures at least ReorderMargin pictures before the segment's start are
// dropped then. The decision alone is in TPictureSkipping, so that it can be
// tried without pads.

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>

class TPictureSkipping {
public:
  // How many pictures a stamp in decoding order may lie off the time shown:
  // more than H.264's deepest reordering (16).
  static constexpr int ReorderMargin = 17;

  // The decoder's input format (its caps): streams not named below are
  // never dropped from.
  void SetCaps(const GstCaps *caps);
  void SetSegment(const GstSegment &segment);
  // Whether the coded picture in `buffer` is dropped.
  bool Drops(GstBuffer *buffer);

  // Whether a coded picture is one no other picture is decoded from.
  enum class TCoding { None, H264Avc, H264ByteStream, Mpeg };
  static bool NothingRefersTo(TCoding coding, int nalLengthSize, const uint8_t *data, size_t size);

private:
  TCoding FCoding = TCoding::None;
  int FNalLengthSize = 4;
  GstClockTime FPictureDuration = GST_CLOCK_TIME_NONE; // from the caps' rate
  GstSegment FSegment{};
  bool FHasSegment = false;
};

// Puts the dropping in front of the video decoder `decoder` (a pad probe
// on its input, with its own state).
void SkipUnseenPicturesOf(GstElement *decoder);
