#pragma once
// The first picture of the file that the next-file command would play,
// prepared while the player has nothing else to do, so that the video window
// shows it the moment the command starts that file (the pipeline then builds
// behind it and shows the same picture). Kept for one path, one file on disk
// and one size of the video area: a picture that no longer fits any of them
// is never shown.

#include "media/uVideoArea.h"
#include "platform/uFileStamp.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TGstFirstPicture;
class TVideoWindow;

class TPreparedPicture {
public:
  // `busy` tells when the user-interface thread is handling a key: no
  // preparation starts then.
  TPreparedPicture(TVideoWindow &window, std::function<bool()> busy);
  ~TPreparedPicture();

  // Forgets what was prepared and prepares `path` once the player has
  // settled (a file has just started).
  void PrepareSoon(const std::string &path);
  // Forgets what is prepared or being prepared; a preparation under way is
  // abandoned at once, never waited for.
  void Forget();
  // Shows the picture prepared for `path` in the video window if it is ready,
  // the file is still the one prepared and the area has the size it was
  // prepared for. True when it was shown.
  bool ShowIfPrepared(const std::string &path);

  // What is ready to be shown: the path, or empty.
  std::string ReadyPath() const;

  // How long after a file's start its successor is prepared.
  static constexpr int SettleMs = 300;

private:
  void Start();

  TVideoWindow &FWindow;
  std::function<bool()> FBusy;
  QTimer FSettle;
  std::string FPath;
  std::optional<TFileStamp> FStamp;
  TAreaSize FSize;
  std::unique_ptr<TGstFirstPicture> FPicture;
  bool FReady = false;
};
