#include "media/gst/uGstError.h"

#include <gst/gst.h>

#include <array>

namespace {

struct TErrorRow {
  GQuark (*domain)(); // the quark functions are not constant expressions
  int code;
  uint32_t result;
};

// GStreamer error → code. Rows are looked up in order; a pair that is not here
// is a plain failure (media_code::Failure).
const std::array<TErrorRow, 13> ErrorTable{{
    // The file (or the resource the URI names) does not exist.
    {gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_FOUND, media_code::FileNotFound},
    // The file exists but may not be read (filesrc reports EACCES as OPEN_READ).
    {gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ, media_code::AccessDenied},
    {gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_AUTHORIZED, media_code::AccessDenied},
    // Typefinding found no known media format: not a media file.
    {gst_stream_error_quark, GST_STREAM_ERROR_TYPE_NOT_FOUND, media_code::NotMediaFile},
    // A format was found but the element cannot handle it.
    {gst_stream_error_quark, GST_STREAM_ERROR_WRONG_TYPE, media_code::NotMediaFile},
    // A known format whose data is broken.
    {gst_stream_error_quark, GST_STREAM_ERROR_DECODE, media_code::DamagedStream},
    {gst_stream_error_quark, GST_STREAM_ERROR_DEMUX, media_code::DamagedStream},
    {gst_stream_error_quark, GST_STREAM_ERROR_FORMAT, media_code::DamagedStream},
    // No decoder for a stream, or a needed element is not installed.
    {gst_stream_error_quark, GST_STREAM_ERROR_CODEC_NOT_FOUND, media_code::MissingPlugin},
    {gst_core_error_quark, GST_CORE_ERROR_MISSING_PLUGIN, media_code::MissingPlugin},
    // An encrypted stream that cannot be decrypted is as good as unplayable.
    {gst_stream_error_quark, GST_STREAM_ERROR_DECRYPT, media_code::NotMediaFile},
    {gst_stream_error_quark, GST_STREAM_ERROR_DECRYPT_NOKEY, media_code::NotMediaFile},
    // Reading stopped half-way (a truncated or unreadable file).
    {gst_resource_error_quark, GST_RESOURCE_ERROR_READ, media_code::DamagedStream},
}};

} // namespace

uint32_t MediaErrorCode(GQuark domain, int code) {
  for (const TErrorRow &row : ErrorTable)
    if (row.domain() == domain && row.code == code)
      return row.result;
  return media_code::Failure;
}

EDirectShowException MediaError(const GError &error) {
  return EDirectShowException(error.message ? error.message : "",
                              MediaErrorCode(error.domain, error.code));
}
