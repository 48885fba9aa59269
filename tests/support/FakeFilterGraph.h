#pragma once
// A scripted filter graph for unit tests: it records every call the program
// makes on it and answers from fields the test sets.

#include "media/uFilterGraph.h"
#include "media/uMediaError.h"

#include <optional>
#include <string>
#include <vector>

class TFakeFilterGraph : public TFilterGraph {
public:
  // Script
  int64_t Duration = 0;   // 100-ns units
  int64_t Position = 0;
  std::optional<int64_t> StopPosition; // defaults to Duration
  bool SeekingFails = false;
  std::optional<uint32_t> RenderFailure; // RenderFile raises this code
  std::optional<uint32_t> StopFailure;   // Stop raises this code

  // The file's length found later, as a program stream's measured end is.
  void LengthMeasured(int64_t duration) {
    Duration = duration;
    Notify(TGraphNotice::LengthKnown);
  }

  // Record
  std::vector<std::string> Calls;
  std::vector<int64_t> Seeks;
  int VolumeValue = 10000;
  std::string RenderedPath;
  enum class TState { None, Stopped, Paused, Running } State = TState::None;

protected:
  void DoActivate() override { Calls.push_back("Activate"); State = TState::Stopped; }
  void DoDeactivate() override { Calls.push_back("Deactivate"); State = TState::None; }
  void DoClear() override { Calls.push_back("Clear"); RenderedPath.clear(); }
  void DoRender(const std::string &path) override {
    Calls.push_back("Render " + path);
    if (RenderFailure)
      throw EDirectShowException("Could not render the file.", *RenderFailure);
    RenderedPath = path;
    State = TState::Paused;
  }
  void DoPlay() override { Calls.push_back("Play"); State = TState::Running; }
  void DoPause() override { Calls.push_back("Pause"); State = TState::Paused; }
  void DoStop() override {
    Calls.push_back("Stop");
    if (StopFailure)
      throw EDirectShowException("Could not stop.", *StopFailure);
    State = TState::Stopped;
  }
  int DoGetVolume() const override { return VolumeValue; }
  void DoSetVolume(int volume) override {
    Calls.push_back("Volume " + std::to_string(volume));
    VolumeValue = volume;
  }
  bool DoGetDuration(int64_t &duration) const override {
    duration = Duration;
    return !SeekingFails;
  }
  bool DoGetCurrentPosition(int64_t &position) const override {
    position = Position;
    return !SeekingFails;
  }
  bool DoGetStopPosition(int64_t &position) const override {
    position = StopPosition.value_or(Duration);
    return !SeekingFails;
  }
  bool DoSetCurrentPosition(int64_t position) override {
    if (SeekingFails)
      return false;
    Seeks.push_back(position);
    Position = position;
    return true;
  }
};

// Records the notices a graph sends.
class TNoticeRecorder : public TGraphClient {
public:
  std::vector<TGraphNotice> Notices;
  void GraphNotice(TFilterGraph &, TGraphNotice notice) override { Notices.push_back(notice); }
};
