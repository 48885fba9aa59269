#pragma once
// The video sink the graph draws with, chosen for the X server it runs on, and
// made to fill the whole video area whatever the picture's own proportions.

#include "media/gst/uGstHandles.h"

class TGstVideoOutput {
public:
  // xvimagesink where the X server has a usable Xv adaptor (it scales in the
  // server), else ximagesink behind a scaler of our own
  // (media/picture/uGstPictureScaler). Never glimagesink: on
  // a software renderer it costs several times the CPU. Raises
  // EDirectShowException when neither sink exists.
  TGstVideoOutput();

  // The element for playbin's video-sink.
  GstElement *Sink() const { return FSink.get(); }
  // The element that draws into the window (GstVideoOverlay).
  GstElement *Overlay() const { return FOverlay.get(); }
  // Our scaler in front of it (CopyShownPlanes); null with Xv.
  GstElement *Scaler() const { return FScaler.get(); }
  // True when the output converts and scales by itself, so playbin need not
  // convert before it (its native-video flag).
  bool ConvertsItself() const { return FScale != nullptr; }

  // Follows the video area's size; an area without width or height keeps the
  // last size (the picture would have nowhere to go). True when the size of
  // the picture changed, so that a paused picture must be made again.
  bool SetSize(int width, int height);
  // Redraws the last picture, for a paused graph whose window was resized.
  void Expose() const;

private:
  void MakeScalingBin();

  TGstElement FSink;
  TGstElement FOverlay;
  TGstElement FScaler; // media/picture/uGstPictureScaler; none for Xv
  TGstElement FScale;  // capsfilter that fixes the scaled size; none for Xv
  int FWidth = 0, FHeight = 0;
};
