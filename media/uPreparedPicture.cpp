#include "media/uPreparedPicture.h"
#include "media/gst/uGstFirstPicture.h"
#include "media/uVideoWindow.h"

TPreparedPicture::TPreparedPicture(TVideoWindow &window, std::function<bool()> busy)
    : FWindow(window), FBusy(std::move(busy)) {
  FSettle.setSingleShot(true);
  FSettle.callOnTimeout([this] { Start(); });
}

TPreparedPicture::~TPreparedPicture() = default;

void TPreparedPicture::Forget() {
  FSettle.stop();
  FPicture.reset(); // cancels a preparation under way
  FPath.clear();
  FStamp.reset();
  FReady = false;
}

void TPreparedPicture::PrepareSoon(const std::string &path) {
  Forget();
  FPath = path;
  FSettle.start(SettleMs);
}

void TPreparedPicture::Start() {
  if (FBusy && FBusy()) {
    FSettle.start(SettleMs); // a key is being handled: later
    return;
  }
  FStamp = StampOf(FPath);
  FSize = FWindow.DeviceSize();
  if (!FStamp || FSize.Empty())
    return; // nothing to prepare; the command meets the missing file itself
  // A file that gives no picture is not reported here: the command that
  // steps to it reports it as it always does.
  FPicture = std::make_unique<TGstFirstPicture>(FPath, FSize.Width, FSize.Height,
                                                [this](bool decoded) { FReady = decoded; });
}

std::string TPreparedPicture::ReadyPath() const { return FReady ? FPath : std::string(); }

bool TPreparedPicture::ShowIfPrepared(const std::string &path) {
  if (!FReady || path != FPath || FWindow.DeviceSize() != FSize || StampOf(path) != FStamp)
    return false;
  // The old file plays on until the command clears the graph: without this,
  // a picture of it drawn in between would cover the new one.
  FWindow.LendToOtherPicture();
  return FPicture->Show(FWindow.NativeWindow());
}
