#pragma once
// What the seek lead (uGstSeekLead.h) knows of the file and of the seek under
// way, and its answer to each thing the streams bring it: the decisions alone,
// without GStreamer's pads and events, so that each can be tried on its own.
// Not thread-safe: the seek lead asks under its lock.
//
// A lead seek starts before its target. Each of the demuxer's streams
// announces a segment from that start; the audio's is moved up to the target
// at once (its decoder drops what lies before), the video's behind its
// decoder: pictures in MPEG program streams often come without a time stamp
// (only the first picture starting in a packet has one), and a decoder
// guesses those stamps from the segment's start or the last one it gave
// (wrongly after a seek: the first picture of the lead was shown as the
// target's), and it moves a real stamp that comes after a wrong guess. Behind
// the decoder the pictures come in the order they are shown: each takes the
// stamp its frame came with, a picture without one is placed right after the
// one before it, and until the target's picture has come, one placed nowhere
// is not shown.

#include <gst/gst.h>

#include <optional>

class TSeekLanding {
public:
  // A new file: nothing known of it; its demuxer finds key frames itself
  // until Lead says otherwise.
  void Forget() { *this = TSeekLanding{}; }
  // The file's demuxer starts reading at a seek's target: seeks lead by
  // `safe` until the file's own lead is measured.
  void Lead(GstClockTime safe) { FSafeLead = safe; }
  bool Leads() const { return FSafeLead != 0; }
  // The video decoder's pictures pass the seek lead: its segment is moved
  // there, not before the decoder.
  void PlacePictures() { FPlacesPictures = true; }
  // How much earlier than its target the next seek starts.
  GstClockTime NextLead() const;

  // Where a seek to `target` that leads by `lead` starts.
  static GstClockTime StartOf(GstClockTime target, GstClockTime lead);
  // A seek to `target` (stream time), led by `lead`, is about to be sent as
  // `seqnum`; `retry`: the seek lead makes a late one again.
  void Begin(GstClockTime target, GstClockTime lead, guint32 seqnum, bool retry);

  // A segment one of the demuxer's streams announces: the segment that goes
  // on in its place (moved up to the target), or none. The first segment of
  // a seek makes ready to measure its landing; the other streams' do not.
  std::optional<GstSegment> StreamSegment(guint32 seqnum, const GstSegment &announced, bool video);

  // What reaches the video decoder: a segment (a flush or a new stream), a
  // frame (stamp: its presentation or else decoding time), its end.
  void DecoderSegment() { FLastKey = GST_CLOCK_TIME_NONE; }
  enum class TFrame { Decode, Drop, DropAndRetry };
  TFrame DecoderFrame(GstClockTime stamp, bool keyFrame);
  // Whether the end of the stream is kept from the decoder: the seek is being
  // made again, and the decoder, given none of its frames, would stop with an
  // error.
  bool HoldEnd();

  // The seek to make again (after DropAndRetry), while it is still wanted.
  struct TRetry {
    GstClockTime Target = GST_CLOCK_TIME_NONE;
    GstClockTime Lead = 0;
  };
  std::optional<TRetry> Retry() const;
  // The retry sent as `seqnum` was refused: true when the end held back must
  // now reach the decoder. False when a newer seek or another file has come
  // meanwhile: that stream must not end.
  bool RetryRefused(guint32 seqnum);

  // What leaves the video decoder, in presentation order: a segment (the one
  // to send on in its place, or none), then pictures: the stamp its frame
  // reached the decoder with (none for some), the decoder's stamp (its guess
  // for those), its duration. The picture is shown, or not, with the stamp
  // and duration given back.
  std::optional<GstSegment> PictureSegment(guint32 seqnum, const GstSegment &segment);
  struct TPicture {
    bool Shown = false;
    GstClockTime Stamp = GST_CLOCK_TIME_NONE;
    GstClockTime Duration = GST_CLOCK_TIME_NONE;
  };
  TPicture Picture(GstClockTime given, GstClockTime decoded, GstClockTime duration);
  // How much later the decoder's own segment runs than the one its pictures
  // go on in (running time): what the decoder is told of lateness (quality
  // of service, from the sink) is moved by as much.
  GstClockTime DecoderRunsLater() const { return FDecoderRunsLater; }

private:
  // This file.
  GstClockTime FSafeLead = 0; // 0: its demuxer finds key frames itself
  bool FPlacesPictures = false;
  GstClockTime FGroup = 0;   // longest distance between key frames seen
  GstClockTime FLanding = 0; // longest distance from a seek's start to its first key frame
  bool FLanded = false;      // FLanding is measured
  GstClockTime FLastKey = GST_CLOCK_TIME_NONE; // the decoder's latest key frame since a segment

  // The seek under way.
  guint32 FSent = GST_SEQNUM_INVALID;  // the last seek sent
  guint32 FMoved = GST_SEQNUM_INVALID; // its segments are moved up to the target (it leads)
  guint32 FArmed = GST_SEQNUM_INVALID; // a segment of it has come
  GstClockTime FTarget = GST_CLOCK_TIME_NONE; // stream time
  GstClockTime FLeadUsed = 0;
  GstClockTime FStartStamp = GST_CLOCK_TIME_NONE, FTargetStamp = GST_CLOCK_TIME_NONE; // buffer time
  bool FAwaitingKey = false; // its first key frame has not reached the decoder
  bool FDropping = false;    // it landed late: nothing of it is decoded until it is made again
  bool FEndHeld = false;     // the stream's end came while dropping
  int FRetries = 0;
  GstClockTime FRetryLead = 0;

  // The pictures behind the decoder.
  bool FPlacing = false; // the target's picture has not come
  GstClockTime FPlaceStamp = GST_CLOCK_TIME_NONE; // the target, in buffer time
  GstClockTime FNextStamp = GST_CLOCK_TIME_NONE;  // where the next picture lies, when known
  GstClockTime FDecoderRunsLater = 0;
};
