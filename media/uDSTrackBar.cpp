#include "media/uDSTrackBar.h"

TDSTrackBar::TDSTrackBar(QObject *owner) : QObject(owner) {
  FTimer.setInterval(static_cast<int>(FTimerInterval));
  connect(&FTimer, &QTimer::timeout, this, &TDSTrackBar::TimerTick);
}

TDSTrackBar::~TDSTrackBar() {
  FTimer.stop();
  SetFilterGraph(nullptr);
}

void TDSTrackBar::SetFilterGraph(TFilterGraph *graph) {
  if (graph == FFilterGraph)
    return;
  if (FFilterGraph)
    FFilterGraph->Detach(this);
  FSeeking = nullptr;
  FFilterGraph = graph;
  if (FFilterGraph) {
    FFilterGraph->Attach(this);
    if (FFilterGraph->Active())
      FSeeking = FFilterGraph;
  }
}

void TDSTrackBar::SetMin(int32_t value) {
  if (value > FMax)
    return;
  FMin = value;
  if (FPosition < FMin)
    FPosition = FMin;
}

void TDSTrackBar::SetMax(int32_t value) {
  if (value < FMin)
    return;
  FMax = value;
  if (FPosition > FMax)
    FPosition = FMax;
}

void TDSTrackBar::SetPosition(int32_t value) {
  FPosition = value < FMin ? FMin : value > FMax ? FMax : value;
}

void TDSTrackBar::TimerTick() {
  if (!FSeeking)
    return;
  int64_t duration = 0;
  int64_t position = 0;
  if (!FSeeking->GetDuration(duration) || !FSeeking->GetCurrentPosition(position))
    return;
  // 100-ns units to milliseconds, keeping the low 32 bits, then to whole
  // intervals (seconds) by unsigned division.
  const auto durationMs = static_cast<uint32_t>(duration / 10000);
  const auto positionMs = static_cast<uint32_t>(position / 10000);
  SetMin(0);
  SetMax(static_cast<int32_t>(durationMs / FTimerInterval));
  SetPosition(static_cast<int32_t>(positionMs / FTimerInterval));
  if (OnTimer)
    OnTimer(positionMs, durationMs);
}

void TDSTrackBar::SeekToPosition() {
  if (!FSeeking || FMax == 0)
    return;
  int64_t stop = 0;
  if (!FSeeking->GetStopPosition(stop))
    return;
  // stop x Position overflows only for media of many days; then the
  // proportion is taken in floating point.
  int64_t product = 0;
  const int64_t target = __builtin_mul_overflow(stop, FPosition, &product)
                             ? static_cast<int64_t>(static_cast<long double>(stop) * FPosition / FMax)
                             : product / FMax;
  FSeeking->SetCurrentPosition(target);
}

void TDSTrackBar::GraphNotice(TFilterGraph &graph, TGraphNotice notice) {
  switch (notice) {
  case TGraphNotice::Activated:
    FSeeking = &graph;
    break;
  case TGraphNotice::Deactivating:
    FSeeking = nullptr;
    break;
  case TGraphNotice::Play:
    FTimer.start(); // a fresh count: the first tick comes one interval later
    break;
  case TGraphNotice::Pause:
  case TGraphNotice::Stop:
    FTimer.stop();
    break;
  case TGraphNotice::LengthKnown:
    // Read at once, whether the timer runs or not: paused, the seek keys
    // would otherwise go on taking their proportion of the old length (a
    // program stream's first figure, before its tail is read), a second or
    // more off in a long file, until playback resumes.
    TimerTick();
    break;
  case TGraphNotice::Rendering:
  case TGraphNotice::Rendered:
    break;
  }
}
