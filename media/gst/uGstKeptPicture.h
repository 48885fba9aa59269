#pragma once
// The picture a file showed first, kept while the file plays, so that playing
// it again from the start (D) shows that picture the moment the command
// comes, as the prepared next picture does for the next file; the pipeline
// then builds behind it and draws the same picture over it.
//
// Kept as the screen's pixels at the video area's size (a copy of what the
// X sink drew), for one path, one file on disk and one size of the area: a
// picture that no longer fits any of them is never shown.

#include "media/uVideoArea.h"
#include "platform/uFileStamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;

class TGstKeptPicture {
public:
  // Keeps a copy of the picture `sink` shows now (its last sample) as the
  // first picture of the file at `path`, drawn for an area of `size`. Keeps
  // nothing when the sink holds no picture in the screen's own format.
  void Take(GstElement *sink, const std::string &path, TAreaSize size);
  // Whether a picture is kept for `path`, the file on disk is still the
  // same one and the area still has `size`.
  bool Fits(const std::string &path, TAreaSize size) const;
  // Draws the kept picture into `window` (asked once Fits said yes: the file
  // is looked at once per show); false when nothing is kept or the screen
  // cannot take it.
  bool Show(unsigned long window) const;
  void Forget();

private:
  std::unique_ptr<uint8_t[]> FPixels; // BGRx, FSize.Width * 4 bytes a row
  std::string FPath;
  std::optional<TFileStamp> FStamp;
  TAreaSize FSize;
};
