#pragma once
// The picture a file showed first, kept while the file plays, so that playing
// it again from the start (D) shows that picture the moment the command
// comes, as the prepared next picture does for the next file; the pipeline
// then builds behind it and draws the same picture over it.
//
// Kept as the scaler's planar YUV at the video area's size (1.2 MB at
// 1042x760 in 4:2:0) and converted again when shown, which gives the very
// pixels drawn; or, where the scaler converted otherwise (RGB, grey), as a
// copy of the screen's pixels (3.2 MB). For one path, one file on disk and
// one size of the area: a picture that no longer fits any of them is never
// shown.

#include "media/uVideoArea.h"
#include "platform/uFileStamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

class TGstKeptPicture {
public:
  // Keeps the picture `sink` shows now as the first picture of the file at
  // `path`, drawn for an area of `size`: the planes `scaler` (our scaler in
  // front of the sink) converted it from, else a copy of the sink's last
  // sample. Keeps nothing when neither holds the picture at that size.
  void Take(GstElement *scaler, GstElement *sink, const std::string &path, TAreaSize size);
  // Whether a picture is kept for `path`, the file on disk is still the
  // same one and the area still has `size`.
  bool Fits(const std::string &path, TAreaSize size) const;
  // Draws the kept picture into `window` (asked once Fits said yes: the file
  // is looked at once per show); false when nothing is kept or the screen
  // cannot take it.
  bool Show(unsigned long window) const;
  void Forget();

private:
  bool TakePixels(GstElement *sink);

  std::shared_ptr<GstSample> FPlanes;   // planar YUV, or
  std::unique_ptr<uint8_t[]> FPixels; // BGRx, FSize.Width * 4 bytes a row
  std::string FPath;
  std::optional<TFileStamp> FStamp;
  TAreaSize FSize;
};

// Draws planar YUV of the scaler's (CopyShownPlanes, or its planar output)
// into `window` at the sample's size, converted as the scaler converts for
// the screen.
bool ShowPlanarPicture(GstSample *planes, unsigned long window);
