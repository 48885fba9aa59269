#pragma once
// The first picture of a file, decoded ahead of time for the video area: a
// pipeline of its own, at the lowest priority, that stops at the file's first
// picture, already scaled to the area's size and in the screen's pixel format,
// and keeps nothing else once the picture is there. Made and ended on the
// user-interface thread; ending it cancels the decoding (its threads are
// joined first), also before the picture came.

#include "media/gst/uGstHandles.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class TGstBusPump;

class TGstFirstPicture : public QObject {
public:
  // Called on the user-interface thread, once, when the picture is there
  // (true) or the file gave none (false: not media, no picture, unreadable).
  // It may end this object.
  using TDone = std::function<void(bool decoded)>;

  // Starts decoding the file at `path` for an area of width x height device
  // pixels. Raises nothing: a file that cannot be decoded reports false.
  TGstFirstPicture(const std::string &path, int width, int height, TDone done);
  ~TGstFirstPicture() override;

  bool Decoded() const { return FPicture != nullptr; }
  // Draws the picture into the native window at once; false when there is no
  // picture or the screen cannot take it.
  bool Show(unsigned long window) const;

private:
  void Start(const std::string &path, int width, int height);
  void OnMessage(GstMessage *message);
  // Takes the prerolled picture (or none) and lets go of the pipeline.
  void Finish(bool decoded);
  void Stop();

  struct TSampleUnref {
    void operator()(GstSample *sample) const;
  };
  TGstRef<GstTaskPool> FThreads; // only this pipeline's
  TGstElement FPipeline;
  TGstElement FSink;
  std::unique_ptr<TGstBusPump> FPump;
  std::unique_ptr<GstSample, TSampleUnref> FPicture;
  TDone FDone;
  bool FFinishing = false;
};
