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
  FPicture.reset(); // abandons a preparation under way, without waiting for it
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
  FSize = FWindow.DeviceSize();
  if (FPath.empty() || FSize.Empty())
    return; // nothing to prepare
  // The file itself is looked at on the preparation's thread, not here. A
  // file that gives no picture (or is missing) is not reported: the command
  // that steps to it reports it as it always does.
  FPicture = std::make_unique<TGstFirstPicture>(FPath, FSize.Width, FSize.Height, [this](bool decoded) {
    FStamp = FPicture->Stamp();
    FReady = decoded;
  });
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
