#pragma once
// A bin of ours that plays into one sound sink at a time, behind a volume
// element, and changes that sink while data flows.
//
// A change waits for the moment no data passes into the sink (a pad probe
// when idle): at once when nothing flows, else right after the buffer under
// way, on the thread that pushed it. A device's sink that fails (its sound
// server went away, or ended the stream) gives way to a clocked fakesink at
// once, on the streaming thread that met the failure: the failure never
// reaches the stream in front of the bin, which would stop the demuxer and
// with it the picture. Device sinks are the ones marked with MarkDevice.

#include "media/gst/uGstHandles.h"

#include <functional>
#include <memory>
#include <string>

class TGstSinkSwitch {
public:
  // Told, on any thread and once per failure, that the device sink in use
  // (of the factory named) failed; the silent sink is in or on its way.
  using TLost = std::function<void(const std::string &factory)>;
  explicit TGstSinkSwitch(TLost lost);
  ~TGstSinkSwitch();
  TGstSinkSwitch(const TGstSinkSwitch &) = delete;
  TGstSinkSwitch &operator=(const TGstSinkSwitch &) = delete;

  // A sink that opens a device (a sound server's, a sound card's).
  static void MarkDevice(GstElement *sink);
  static bool IsDevice(gpointer object);
  // A clocked fakesink: the file keeps its pace without sound.
  static TGstElement MakeSilentSink();

  // A new bin playing into `first`, for a new pipeline (which takes a
  // reference of its own); the switch works on it until PipelineGoing.
  GstElement *MakeBin(TGstElement first);
  // Call with the pipeline in READY or below, before it goes to NULL: the
  // sink leaves the bin (a device's closed on a thread of its own).
  void PipelineGoing();
  bool HasBin() const;

  // Puts `next` in place of the sink in use (from any thread).
  void Replace(TGstElement next);
  // Whether the sink in use is a device that has not failed.
  bool PlaysDevice() const;
  // Whether the bin runs (PAUSED or PLAYING) into the silent sink, or into
  // a device that failed.
  bool PlaysSilently() const;
  // Whether the sink in use is a device that a stop closed (playbin's sound
  // chain takes its sink down to NULL whenever the pipeline stops).
  bool DeviceClosed() const;
  // Whether `object` is the device sink in use.
  bool InUse(GstObject *object) const;
  // Whether the device sink in use failed its last state change.
  bool DeviceChangeFailed() const;
  // Gives the device sink in use up for the silent sink; `unblock` first
  // flushes it, for a streaming thread that may wait inside it for a server
  // that has gone. False when no device was in use (or it was given up).
  bool GiveUpDevice(bool unblock);

  // The level as a linear factor: on the sink's own stream when it has one
  // (a sound server's), else on the volume element.
  void SetLevel(double linear);
  struct TApplied {
    double Decibels = 0;
    double Linear = 0;
  };
  // The level as the element that carries it holds it (a sound server's sink
  // asks its server: for tests).
  TApplied Applied() const;
  // The factory of the sink in use ("fakesink": silent).
  std::string SinkFactory() const;
  // The sink in use (none: no bin), for tests.
  TGstElement SinkInUse() const;

  struct TShared; // what the streaming threads see; outlives this object if need be

private:
  std::shared_ptr<TShared> FShared;
};
