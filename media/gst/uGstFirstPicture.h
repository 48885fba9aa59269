#pragma once
// The first picture of a file, decoded ahead of time for the video area: a
// pipeline of its own that stops at the file's first picture, already scaled
// to the area's size, and keeps nothing else once the picture is there.
//
// Everything that touches the file runs on a thread of the preparation's
// own: the check that it is a regular file, its open, the pipeline's state
// changes, the wait for the picture and the teardown. A file whose open or
// reads never return (a named pipe, a stalled mount) or that takes long to
// decode (a huge picture) costs that thread, never the caller's: ending this
// object abandons a preparation under way without waiting for it; it ends on
// its own thread and its picture goes nowhere.

#include "platform/uFileStamp.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GstSample GstSample;

class TGstFirstPicture : public QObject {
public:
  // Called on the thread that made the object, from its event loop, once,
  // when the picture is there (true) or the file gave none (false: not a
  // regular file, not media, no picture, unreadable). It may end this object.
  using TDone = std::function<void(bool decoded)>;

  // Starts decoding the file at `path` for an area of width x height device
  // pixels; returns at once. Raises nothing: a file that cannot be decoded
  // reports false.
  TGstFirstPicture(const std::string &path, int width, int height, TDone done);
  // Abandons a preparation under way without waiting for it.
  ~TGstFirstPicture() override;

  bool Decoded() const { return FPicture != nullptr; }
  // The file's identity on disk, taken before it was read; none when there
  // was no regular file (or before the report).
  const std::optional<TFileStamp> &Stamp() const { return FStamp; }
  // Draws the picture into the native window at once; false when there is no
  // picture or the screen cannot take it.
  bool Show(unsigned long window) const;

  // Preparations whose threads have not ended yet, abandoned ones included.
  static int Running();

  struct TShared; // what the thread sees; outlives this object if need be
  struct TResult; // what the thread hands back

private:
  // The thread's work: decodes, then hands the result to the target if
  // there still is one.
  static void Prepare(const std::shared_ptr<TShared> &shared, const std::string &path, int width, int height);
  void Take(const TResult &result);

  std::shared_ptr<TShared> FShared;
  std::shared_ptr<GstSample> FPicture;
  std::optional<TFileStamp> FStamp;
  TDone FDone;
};
