#pragma once
// Exact seeks through demuxers that start reading at the target itself.
//
// An MPEG program stream has no index: its demuxer turns a seek into the byte
// offset of the target's clock reference and starts there, after the key
// frame the target depends on, so the decoder can show nothing before the
// next key frame and an "accurate" seek lands up to a picture group late.
// For such demuxers the seek goes a lead earlier, and the segment each of the
// demuxer's streams then announces is moved up to the target: the decoders
// decode the lead and what lies before the target is dropped, and the first
// picture shown is the target's. The video's segment is moved behind its
// decoder, where each picture is placed by the time stamp its frame came
// with, or after the picture before it (uGstSeekLanding.h).
//
// The lead fits the file. Every picture decoded in the lead is work spent
// before the target shows, so the lead is what this file needs: its longest
// picture group (the distance between key frames reaching the video decoder)
// plus how far after the asked start the demuxer's first key frame has come
// (its estimate of the byte offset is off by the local bit rate). Until a
// seek has measured both, a safe lead of the demuxer's table is used. A seek
// whose first key frame still comes after the target (a longer picture group
// further on) is not shown: its pictures are dropped before the decoder and
// the seek is made again with a longer lead.

#include "media/gst/uGstHandles.h"

#include <memory>

class TGstSeekLead {
public:
  // Watches `playbin` for the demuxers and video decoders it sets up;
  // `playbin` must outlive this object's use, and its streaming must have
  // stopped before this object is destroyed.
  explicit TGstSeekLead(GstElement *playbin);
  ~TGstSeekLead();
  TGstSeekLead(const TGstSeekLead &) = delete;
  TGstSeekLead &operator=(const TGstSeekLead &) = delete;

  // A flushing, accurate seek of the pipeline to `target` (nanoseconds).
  bool Seek(GstClockTime target);
  // A new file is about to be set up: its demuxer is not known yet.
  void Forget();
  // How much earlier than its target the next seek starts (0: this file's
  // demuxer finds the key frame itself).
  GstClockTime Lead() const;

  struct TState; // shared with the pad probes and the retried seeks

private:
  static void OnElementSetup(GstElement *playbin, GstElement *element, gpointer self);

  GstElement *FPipeline;
  std::shared_ptr<TState> FState;
  gulong FSetupHandler = 0;
};
