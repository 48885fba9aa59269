#pragma once
// A track bar bound to a filter graph that is never shown: it copies the
// media's position and length, in whole seconds, into Position and Max once per
// TimerInterval while the graph runs, and seeks the media to Position.

#include "media/uFilterGraph.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class TDSTrackBar : public QObject, public TGraphClient {
  Q_OBJECT
public:
  explicit TDSTrackBar(QObject *owner = nullptr);
  ~TDSTrackBar() override;

  void SetFilterGraph(TFilterGraph *graph);
  TFilterGraph *FilterGraph() const { return FFilterGraph; }

  // Track bar bounds and position, with the clamping of a track bar control:
  // a Min above Max or a Max below Min is ignored; Position stays in Min..Max.
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t Position() const { return FPosition; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  void SetPosition(int32_t value);

  uint32_t TimerInterval() const { return FTimerInterval; }
  bool TimerEnabled() const { return FTimer.isActive(); }
  bool HasSeekingLink() const { return FSeeking != nullptr; }

  // The tick: refreshes Min, Max and Position from the media.
  void TimerTick();
  // Sends the media to Position within its stop position.
  void SeekToPosition();

  // Called after each tick with the position and the length in milliseconds.
  std::function<void(uint32_t positionMs, uint32_t durationMs)> OnTimer;

  void GraphNotice(TFilterGraph &graph, TGraphNotice notice) override;

private:
  TFilterGraph *FFilterGraph = nullptr;
  TFilterGraph *FSeeking = nullptr; // the seeking link, while the graph is active
  int32_t FMin = 0;
  int32_t FMax = 10;
  int32_t FPosition = 0;
  uint32_t FTimerInterval = 1000;
  QTimer FTimer;
};
