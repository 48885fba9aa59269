#pragma once
// The sound output the graph plays through: which sound device it plays
// into, and when that changes.
//
// The device is the first of a short ordered list that opens (the desktop's
// sound server, then the sound card, then JACK), opened on a thread of its
// own (uGstAudioDeviceOpen): opening connects to the server, which may not
// answer. playbin's sound chain closes its sink whenever the pipeline stops
// (each new file), so the next start's device is opened ahead, while the
// file plays. Until one is open, and from the moment the one in use fails
// (the sound server went away, or ended our stream), a clocked fakesink
// takes its place (uGstSinkSwitch): the file plays on without sound, with no
// error. After a failure the same device is tried again every second, off
// this thread, and put in while the file plays once it opens. The pipeline
// runs on the system clock (see TGstFilterGraph), which the sound sink
// follows: changing sinks moves neither the picture nor the time.
//
// The level: on the sound server's own stream when the sink has one (what the
// desktop's mixer shows and sets), else on a volume element in front of the
// sink. Sinks change under it; the level stays.

#include "media/gst/uGstHandles.h"
#include "media/gst/uGstSinkSwitch.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class TGstAudioDeviceOpen;

class TGstAudioOutput : public QObject {
  Q_OBJECT
public:
  // Starts opening a device for the first pipeline; create on the
  // user-interface thread.
  TGstAudioOutput();
  ~TGstAudioOutput() override;

  // The audio sink for a new pipeline (which takes a reference of its own),
  // around the device opened by now, else the silent sink until one opens.
  GstElement *MakeBin();
  // Before the pipeline starts from READY: the device opened ahead takes the
  // place of the one the stop closed (never opened here), else the silent
  // sink does until one opens.
  void Prepare();
  // Call with the pipeline in READY or below, before it goes to NULL: the
  // device is let go (closed on a thread of its own).
  void PipelineGoing() { FSwitch.PipelineGoing(); }

  // The level as a linear factor: 0 silence, 1 full.
  void SetLevel(double linear) { FSwitch.SetLevel(linear); }
  TGstSinkSwitch::TApplied Applied() const { return FSwitch.Applied(); }
  // The factory of the sink in use ("fakesink": silent), for tests.
  std::string SinkFactory() const { return FSwitch.SinkFactory(); }
  TGstElement SinkInUse() const { return FSwitch.SinkInUse(); }

  // A message from the pipeline's bus, on the user-interface thread: true
  // when it is an error of one of the output's device sinks, which the output
  // has dealt with (it plays silently and watches for the device), or the
  // news that a device sink's clock is broken (a new one takes its place).
  bool TakeError(GstMessage *message);
  // After a state change of the pipeline failed: true when the sink in use
  // is a device whose own change failed (a server gone, which said nothing
  // while the sink stood in READY), and the silent sink has taken its place.
  bool TakeFailedChange();

  // The devices, in the order tried.
  static const std::vector<std::string> &DeviceSinks();
  // How long after a failure the device is tried again, and between tries.
  static constexpr int RetryMs = 1000;

private:
  // The device `factory` failed: the output plays silently and tries that
  // device again after a while.
  void TakeLoss(const std::string &factory);
  // Starts an attempt to open a device of `factories`, unless one is under way.
  void StartOpening(std::vector<std::string> factories);
  // Opens the next start's device ahead, of the kind in use.
  void OpenNext();
  // The device sink in use gives way to a new one of the same kind (its
  // clock is broken; the server is there).
  void RenewDevice();
  // An attempt's answer; `generation`: the losses counted when it began.
  void Opened(TGstElement sink, int generation);

  TGstSinkSwitch FSwitch;
  std::unique_ptr<TGstAudioDeviceOpen> FOpening;
  // A device opened ahead, for the next start; none yet.
  TGstElement FSpare;
  // The kind of device last opened (its factory), which the next is opened
  // as; empty: none opened yet.
  std::string FFactory;
  // The device to try again after a failure (empty: none failed).
  std::string FLost;
  QTimer FRetry;
  // Devices lost so far: the sound server's client name counts them.
  int FLosses = 0;
  bool FSaidSilent = false;
};
