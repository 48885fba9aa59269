#pragma once
// The program's filter graph on GStreamer: one playbin that draws into the
// bound video window and plays through the default audio output.

#include "media/uFilterGraph.h"
#include "media/gst/uGstHandles.h"
#include "media/gst/uGstKeptPicture.h"
#include "media/uVideoArea.h"

#include <functional>
#include <memory>

class TGstAudioOutput;
class TGstBusPump;
class TGstEndMeasurement;
class TGstSeekLead;
class TGstVideoOutput;

class TGstFilterGraph : public TFilterGraph, public TVideoAreaListener {
public:
  TGstFilterGraph();
  ~TGstFilterGraph() override;

  // Called on a streaming thread whenever a picture reaches the video sink
  // (the prerolled one included), with its position in the file (100 ns
  // units, -1 when not known); for measuring; set it while inactive.
  using TFrameObserver = std::function<void(int64_t position)>;
  void SetFrameObserver(TFrameObserver observer);

  // Whether the length may still change by the measurement of the file's end
  // (asked for or under way); false once it has come or for files that need none.
  bool LengthPending() const { return FEndToMeasure || FMeasuring; }

  void VideoAreaChanged(TVideoArea &area) override;
  void VideoAreaLent(TVideoArea &area) override;

  // The level the sound output's volume control holds (the sound server's
  // stream, or a volume element), as GStreamer reports it: in dB and as a
  // linear factor (0 is silence, 1 full level). Read-only, for checking what
  // reached GStreamer; both 0 without a graph.
  struct TAppliedVolume {
    double Decibels = 0;
    double Linear = 0;
  };
  TAppliedVolume AppliedVolume() const;
  // The factory of the sound sink in use ("fakesink" when playing without
  // sound), for tests.
  std::string AudioSinkFactory() const;
  // The sound sink in use, for tests.
  TGstElement AudioSinkInUse() const;

protected:
  void DoActivate() override;
  void DoDeactivate() override;
  void DoClear() override;
  void DoRender(const std::string &path) override;
  void DoPlay() override;
  void DoPause() override;
  void DoStop() override;
  int DoGetVolume() const override;
  void DoSetVolume(int volume) override;
  bool DoGetDuration(int64_t &duration) const override;
  bool DoGetCurrentPosition(int64_t &position) const override;
  bool DoGetStopPosition(int64_t &position) const override;
  bool DoSetCurrentPosition(int64_t position) override;
  bool DoShowFirstPicture(const std::string &path) override;

private:
  void Release();
  void FollowWindow(TVideoArea &area);
  void FollowBoundWindow();
  void ChangeState(GstState state);
  // Sets the pipeline's state; when a sound device fails on the way (its
  // server has gone), the silent sink takes its place and the state is set
  // once more. Raises the failure otherwise.
  void SetPipelineState(GstState state);
  // The first error on the bus that is not the sound output's (which it
  // deals with itself); `audio` tells whether the output had one.
  TGstMessage PopError(bool &audio);
  [[noreturn]] void Raise(TGstMessage error, uint32_t code, const std::string &fallback);
  // Moves the sink to the video window's parking window before the
  // pipeline goes down from PAUSED (playbin resets the sink on the way).
  void ParkSink();
  // Lets the sink go of any window while it starts on a file (READY).
  void KeepPictureUntilPreroll();
  void WaitForPreroll();
  [[noreturn]] void Fail(uint32_t code, const std::string &fallback);
  // Back to no rendered file.
  void ForgetMedia();
  // Where the last frame of the rendered file ends (0: not known yet). For
  // files that need it the first call starts the measurement, off this thread;
  // until its answer comes back through the event loop this stays 0.
  GstClockTime MeasuredEnd() const;
  // The length from the demuxer's, the measured end and the position reached.
  GstClockTime FullLength(GstClockTime demuxed, GstClockTime reached) const;
  // Whether the rendered file shows pictures (has a video stream that plays).
  bool ShowsPictures() const;
  // Paints the video area black, as before anything played: for a file
  // without pictures, whose sink draws nothing there.
  void PaintAreaBlack() const;

  // Outlives the pipelines: it opens the next one's sound device ahead.
  std::unique_ptr<TGstAudioOutput> FAudio;
  TGstElement FPipeline;
  std::unique_ptr<TGstVideoOutput> FVideo;
  std::unique_ptr<TGstBusPump> FPump;
  std::unique_ptr<TGstSeekLead> FSeekLead;
  // The rendered file's first picture as the screen showed it, for D.
  TGstKeptPicture FFirstPicture;
  // Whether a file is rendered: an empty graph has nothing to run or seek.
  bool FHasMedia = false;
  // Whether it has pictures to show; false also without a file.
  bool FHasPictures = false;
  std::string FRenderedPath;
  // The measured end is a cache filled in when the length is first asked for.
  mutable bool FEndToMeasure = false;
  mutable bool FMeasuring = false;
  mutable std::unique_ptr<TGstEndMeasurement> FMeasurement; // kept until the next file
  mutable GstClockTime FMeasuredEnd = 0;
  // The native window last given to the video sink, and the video area's
  // size in device pixels.
  guintptr FWindow = 0;
  TAreaSize FAreaSize;
  // The video area's hidden window, for the sink to hold (and paint black
  // when it is reset) while the graph changes files; 0: none.
  guintptr FParking = 0;
  // Where the last seek goes: the position while the pipeline, flushed by the
  // seek, cannot tell it yet (-1: no seek under way).
  mutable int64_t FSeekTarget = -1;
  // The last seek went to the end: it was made to land on the last picture,
  // a little before, and the position reads as the end (-1: it did not).
  int64_t FSoughtEnd = -1;
  // The last applied volume: read back exactly, not through a dB round trip.
  int FVolume = 10000;
  TFrameObserver FFrameObserver;
};
