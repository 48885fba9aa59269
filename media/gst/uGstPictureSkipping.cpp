#include "media/gst/uGstPictureSkipping.h"
#include "media/gst/uGstHandles.h"

#include <string_view>

namespace {

// H.264 NAL unit types of coded slices (non-IDR, data partitions A to C, IDR).
bool IsSlice(uint8_t header) {
  const int type = header & 0x1f;
  return type >= 1 && type <= 5;
}
bool IsReference(uint8_t header) { return (header >> 5) & 3; }
// Sequence and picture parameter sets (and the subset kind): a picture that
// brings them is kept, or the pictures after it would lose them.
bool IsParameterSet(uint8_t header) {
  const int type = header & 0x1f;
  return type == 7 || type == 8 || type == 15;
}

// Calls `unit` with each NAL unit's first byte; false once it says stop.
template <typename TUnit> void EachNalLengthPrefixed(const uint8_t *data, size_t size, int lengthSize, TUnit unit) {
  size_t at = 0;
  while (at + static_cast<size_t>(lengthSize) < size) {
    size_t length = 0;
    for (int i = 0; i < lengthSize; ++i)
      length = length << 8 | data[at + static_cast<size_t>(i)];
    at += static_cast<size_t>(lengthSize);
    if (length == 0 || length > size - at || !unit(data[at]))
      return;
    at += length;
  }
}

template <typename TUnit> void EachNalAfterStartCode(const uint8_t *data, size_t size, TUnit unit) {
  for (size_t at = 0; at + 3 < size; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      if (!unit(data[at + 3]))
        return;
      at += 2;
    }
}

bool H264NothingRefers(TPictureSkipping::TCoding coding, int lengthSize, const uint8_t *data, size_t size) {
  int slices = 0;
  bool reference = false;
  const auto unit = [&](uint8_t header) {
    if (IsSlice(header)) {
      ++slices;
      reference = reference || IsReference(header);
    }
    reference = reference || IsParameterSet(header);
    return !reference;
  };
  if (coding == TPictureSkipping::TCoding::H264Avc)
    EachNalLengthPrefixed(data, size, lengthSize, unit);
  else
    EachNalAfterStartCode(data, size, unit);
  return slices > 0 && !reference;
}

// MPEG-1 and MPEG-2: every picture header in the buffer (a frame, or two
// fields) says B (picture_coding_type 3, after the 10 bits of
// temporal_reference), and no sequence header comes with them (its
// quantiser matrices hold for the pictures after it).
bool MpegNothingRefers(const uint8_t *data, size_t size) {
  constexpr uint8_t PictureStart = 0x00, SequenceHeader = 0xb3;
  int pictures = 0;
  for (size_t at = 0; at + 5 < size; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      if (data[at + 3] == SequenceHeader)
        return false;
      if (data[at + 3] == PictureStart) {
        if (((data[at + 5] >> 3) & 7) != 3)
          return false;
        ++pictures;
      }
      at += 2;
    }
  return pictures > 0;
}

} // namespace

bool TPictureSkipping::NothingRefersTo(TCoding coding, int nalLengthSize, const uint8_t *data, size_t size) {
  switch (coding) {
  case TCoding::H264Avc:
  case TCoding::H264ByteStream:
    return H264NothingRefers(coding, nalLengthSize, data, size);
  case TCoding::Mpeg:
    return MpegNothingRefers(data, size);
  case TCoding::None:
    break;
  }
  return false;
}

void TPictureSkipping::SetCaps(const GstCaps *caps) {
  FCoding = TCoding::None;
  FPictureDuration = GST_CLOCK_TIME_NONE;
  const GstStructure *format = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  if (!format)
    return;
  const std::string_view name = gst_structure_get_name(format);
  const char *alignment = gst_structure_get_string(format, "alignment");
  const char *streamFormat = gst_structure_get_string(format, "stream-format");
  gboolean parsed = FALSE, system = FALSE;
  int version = 0;
  // Whole pictures only: a buffer of a single NAL unit, or of a part of a
  // picture, could be a reference picture's.
  if (name == "video/x-h264" && alignment && std::string_view(alignment) == "au" && streamFormat) {
    const std::string_view stream = streamFormat;
    if (stream == "byte-stream") {
      FCoding = TCoding::H264ByteStream;
    } else if (stream == "avc" || stream == "avc3") {
      FCoding = TCoding::H264Avc;
      FNalLengthSize = 4;
      const GValue *value = gst_structure_get_value(format, "codec_data");
      GstBuffer *config = value && G_VALUE_HOLDS(value, GST_TYPE_BUFFER) ? gst_value_get_buffer(value) : nullptr;
      guint8 lengthByte = 0;
      if (config && gst_buffer_extract(config, 4, &lengthByte, 1) == 1)
        FNalLengthSize = (lengthByte & 3) + 1;
      if (FNalLengthSize == 3) // not allowed: a stream that says so is not understood
        FCoding = TCoding::None;
    }
  } else if (name == "video/mpeg" && gst_structure_get_int(format, "mpegversion", &version) &&
             (version == 1 || version == 2) && gst_structure_get_boolean(format, "parsed", &parsed) && parsed &&
             !(gst_structure_get_boolean(format, "systemstream", &system) && system)) {
    FCoding = TCoding::Mpeg;
  }
  int rateN = 0, rateD = 0;
  if (gst_structure_get_fraction(format, "framerate", &rateN, &rateD) && rateN > 0 && rateD > 0)
    FPictureDuration = gst_util_uint64_scale_int(GST_SECOND, rateD, rateN);
}

void TPictureSkipping::SetSegment(const GstSegment &segment) {
  FSegment = segment;
  FHasSegment = true;
}

bool TPictureSkipping::Drops(GstBuffer *buffer) {
  // A buffer that brings headers, or that marks a break in the stream the
  // decoder must see, is kept whatever it holds.
  if (FCoding == TCoding::None || !FHasSegment || FSegment.format != GST_FORMAT_TIME || FSegment.rate <= 0 ||
      GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER) ||
      GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT))
    return false;
  // A stamp is the time the picture is shown. Without one (AVI through the
  // parser), the decoding time tells: a picture is shown no earlier than it
  // is decoded, and at most the margin later.
  const bool stamped = GST_BUFFER_PTS_IS_VALID(buffer);
  const GstClockTime stamp = stamped ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
  const GstClockTime duration =
      GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : FPictureDuration;
  if (!GST_CLOCK_TIME_IS_VALID(stamp) || !GST_CLOCK_TIME_IS_VALID(duration) || duration == 0)
    return false;
  const GstClockTime margin = stamped ? 0 : ReorderMargin * duration;
  // Shown (to its end) before the segment starts, by the margin.
  if (stamp + duration + margin > FSegment.start)
    return false;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    return false;
  const bool drops = NothingRefersTo(FCoding, FNalLengthSize, map.data, map.size);
  gst_buffer_unmap(buffer, &map);
  return drops;
}

namespace {

GstPadProbeReturn OnDecoderInput(GstPad *, GstPadProbeInfo *info, gpointer data) {
  auto &skipping = *static_cast<TPictureSkipping *>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    return skipping.Drops(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    skipping.SetCaps(caps);
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (segment)
      skipping.SetSegment(*segment);
  }
  return GST_PAD_PROBE_OK;
}

void FreeSkipping(gpointer data) { delete static_cast<TPictureSkipping *>(data); }

} // namespace

void SkipUnseenPicturesOf(GstElement *decoder) {
  const TGstPad input(gst_element_get_static_pad(decoder, "sink"));
  if (!input)
    return;
  // Buffers and events come in order on the one streaming thread that
  // feeds the decoder: the state needs no lock.
  gst_pad_add_probe(input.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnDecoderInput, new TPictureSkipping, FreeSkipping);
}
