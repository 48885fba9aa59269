#pragma once
// Exact seeks through demuxers that start reading at the target itself.
//
// An MPEG program stream has no index: its demuxer turns a seek into the byte
// offset of the target's clock reference and starts there, after the key
// frame the target depends on, so the decoder can show nothing before the
// next key frame and an "accurate" seek lands up to a picture group late.
// For such demuxers the seek goes a lead earlier, and the segment each of the
// demuxer's streams then announces is moved up to the target: the decoders
// decode the lead and drop what lies before the segment, and the first
// picture shown is the target's.

#include "media/uGstHandles.h"

#include <atomic>

class TGstSeekLead {
public:
  // Watches `playbin` for the demuxers it sets up; `playbin` must outlive
  // this object's use, and its streaming must have stopped before this
  // object is destroyed.
  explicit TGstSeekLead(GstElement *playbin);
  ~TGstSeekLead();
  TGstSeekLead(const TGstSeekLead &) = delete;
  TGstSeekLead &operator=(const TGstSeekLead &) = delete;

  // A flushing, accurate seek of the pipeline to `target` (nanoseconds).
  bool Seek(GstClockTime target);
  // A new file is about to be set up: its demuxer is not known yet.
  void Forget();

private:
  static void OnElementSetup(GstElement *playbin, GstElement *element, gpointer self);
  static void OnPadAdded(GstElement *demuxer, GstPad *pad, gpointer self);
  static GstPadProbeReturn OnDownstreamEvent(GstPad *pad, GstPadProbeInfo *info, gpointer self);

  GstElement *FPipeline;
  gulong FSetupHandler = 0;
  // How much earlier than the target this file's demuxer must start (0: it
  // finds the key frame itself).
  std::atomic<GstClockTime> FLead{0};
  // The seek whose segments are moved up, and where to.
  std::atomic<guint32> FSeqnum{GST_SEQNUM_INVALID};
  std::atomic<GstClockTime> FTarget{GST_CLOCK_TIME_NONE};
};
