#pragma once
// Picture quality as a viewer meets it: the picture a player shows in its
// video area, read from the screen, against the same frame of the source
// scaled by ffmpeg's Lanczos filter to the area's exact size, compared by
// SSIM (ffmpeg's ssim filter) on luma. Both sides are BT.709 limited-range
// luma: the reference is the scaled frame's own luma plane, the screen's
// RGB is turned back into luma with the same matrix.

#include <string>
#include <vector>

struct TScreenPicture {
  int Width = 0, Height = 0;
  std::vector<unsigned> Pixels; // 0xRRGGBB, row by row
};

// The picture as shown (PPM) and its luma (PGM), for looking at and for
// the comparison; throws when a file cannot be written.
void SaveScreenPicture(const TScreenPicture &picture, const std::string &ppmPath);
void SaveLuma(const TScreenPicture &picture, const std::string &pgmPath);

struct TSsimRequest {
  std::string Source;    // the media file
  int Frame = 0;         // its frame the player showed (counted from 0)
  std::string ShotLuma;  // the screen's luma (SaveLuma) at the area's size
  int Width = 0, Height = 0;
  int SkipTop = 0;       // rows left out of the comparison at the top (the frame band)
  std::string Reference; // where the scaled frame's luma is saved (PGM)
};

// SSIM of the screen's luma against the reference's ("All:" of the ssim
// filter); throws when ffmpeg fails or prints no figure.
double LumaSsim(const TSsimRequest &request);
