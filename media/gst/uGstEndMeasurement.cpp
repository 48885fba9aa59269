#include "media/gst/uGstEndMeasurement.h"
#include "media/gst/uGstDetachedWork.h"
#include "media/gst/uGstStreamEnd.h"

#include <QMetaObject>

#include <mutex>

// Owned jointly by the measurement and its thread: the measurement only clears
// `target` (under the lock) when it goes, and the thread posts its answer
// only to a target that is still there. Qt drops an answer posted to a target
// deleted before the answer runs.
struct TGstEndMeasurement::TShared {
  std::mutex lock;
  TGstEndMeasurement *target = nullptr;
};

namespace {

TGstDetachedWork Threads;

} // namespace

void TGstEndMeasurement::Measure(const std::shared_ptr<TShared> &shared, const std::string &path) {
  const GstClockTime end = MeasureStreamEnd(path);
  std::lock_guard<std::mutex> guard(shared->lock);
  if (TGstEndMeasurement *target = shared->target)
    QMetaObject::invokeMethod(target, [target, end] { target->FDone(end); }, Qt::QueuedConnection);
}

TGstEndMeasurement::TGstEndMeasurement(const std::string &path, TDone done)
    : FShared(std::make_shared<TShared>()), FDone(std::move(done)) {
  FShared->target = this;
  // Nothing ever waits for a read that may not return.
  Threads.Run("pravon-measure", [shared = FShared, path] { Measure(shared, path); });
}

TGstEndMeasurement::~TGstEndMeasurement() {
  std::lock_guard<std::mutex> guard(FShared->lock);
  FShared->target = nullptr;
}

int TGstEndMeasurement::Running() { return Threads.Running(); }
