#include "media/gst/uGstSeekLanding.h"

#include <algorithm>

namespace {

// Time stamps converted between clocks round by a tick.
constexpr GstClockTime StampSlack = GST_MSECOND;
// A picture group measured longer than this is a gap in the file, not one
// to lead every seek by.
constexpr GstClockTime LongestGroup = 30 * GST_SECOND;
// A seek that still lands late is made again with twice the lead, so often.
constexpr int MostRetries = 3;

bool Valid(GstClockTime time) { return GST_CLOCK_TIME_IS_VALID(time); }

// `segment` moved up so that it starts at `target` (stream time); none when
// it does not start before the target. The target is a position in the file;
// the segment's start is in the stream's own time stamps, which may begin
// elsewhere.
std::optional<GstSegment> MovedTo(const GstSegment &segment, GstClockTime target) {
  if (segment.format != GST_FORMAT_TIME || segment.rate <= 0 || segment.time >= target)
    return std::nullopt;
  GstSegment moved = segment;
  moved.start += target - segment.time;
  moved.time = target;
  moved.position = moved.start;
  return moved;
}

} // namespace

GstClockTime TSeekLanding::NextLead() const {
  if (FSafeLead == 0 || !FLanded || FGroup == 0)
    return FSafeLead;
  return FLanding + FGroup + StampSlack;
}

GstClockTime TSeekLanding::StartOf(GstClockTime target, GstClockTime lead) {
  return target > lead ? target - lead : 0;
}

void TSeekLanding::Begin(GstClockTime target, GstClockTime lead, guint32 seqnum, bool retry) {
  FSent = seqnum;
  FMoved = StartOf(target, lead) < target ? seqnum : GST_SEQNUM_INVALID;
  FTarget = target;
  FLeadUsed = lead;
  FAwaitingKey = false;
  FPlacing = false;
  if (retry)
    return; // what comes before its segment is still the late seek's: dropped
  FRetries = 0;
  FDropping = false;
  FEndHeld = false;
}

std::optional<GstSegment> TSeekLanding::StreamSegment(guint32 seqnum, const GstSegment &announced, bool video) {
  if (seqnum == GST_SEQNUM_INVALID || seqnum != FMoved)
    return std::nullopt;
  const std::optional<GstSegment> moved = MovedTo(announced, FTarget);
  if (!moved)
    return std::nullopt;
  if (FArmed != seqnum) {
    // Every stream of the demuxer shares its clock: the same stamps for each.
    FArmed = seqnum;
    FStartStamp = announced.start;
    FTargetStamp = moved->start;
    FAwaitingKey = true;
    FDropping = false;
    FEndHeld = false;
  }
  if (video && FPlacesPictures)
    return std::nullopt;
  return moved;
}

TSeekLanding::TFrame TSeekLanding::DecoderFrame(GstClockTime stamp, bool keyFrame) {
  if (FDropping)
    return TFrame::Drop;
  if (!keyFrame || !Valid(stamp))
    return TFrame::Decode;
  if (Valid(FLastKey) && stamp > FLastKey && stamp - FLastKey <= LongestGroup)
    FGroup = std::max(FGroup, stamp - FLastKey);
  FLastKey = stamp;
  if (!FAwaitingKey)
    return TFrame::Decode;
  FAwaitingKey = false;
  const GstClockTime landing = stamp > FStartStamp ? stamp - FStartStamp : 0;
  FLanding = std::max(FLanding, landing);
  FLanded = true;
  if (stamp <= FTargetStamp + StampSlack || FRetries >= MostRetries)
    return TFrame::Decode;
  // Past the target: the target's own key frame lies before where the
  // demuxer started.
  ++FRetries;
  FDropping = true;
  FRetryLead = 2 * std::max(FLeadUsed, landing);
  return TFrame::DropAndRetry;
}

bool TSeekLanding::HoldEnd() {
  if (FDropping)
    FEndHeld = true;
  return FDropping;
}

std::optional<TSeekLanding::TRetry> TSeekLanding::Retry() const {
  if (!FDropping) // a newer seek, or another file
    return std::nullopt;
  return TRetry{FTarget, FRetryLead};
}

bool TSeekLanding::RetryRefused(guint32 seqnum) {
  if (seqnum == GST_SEQNUM_INVALID || seqnum != FSent)
    return false;
  // Not made again: the stream goes on to its end, which the decoder was
  // kept from seeing while the pictures were dropped.
  FDropping = false;
  const bool held = FEndHeld;
  FEndHeld = false;
  return held;
}

std::optional<GstSegment> TSeekLanding::PictureSegment(guint32 seqnum, const GstSegment &segment) {
  FNextStamp = GST_CLOCK_TIME_NONE; // a flush or a new stream: nothing to place after
  FPlacing = false;
  FDecoderRunsLater = 0;
  if (seqnum == GST_SEQNUM_INVALID || seqnum != FMoved)
    return std::nullopt;
  const std::optional<GstSegment> moved = MovedTo(segment, FTarget);
  if (moved) {
    FPlacing = true;
    FPlaceStamp = moved->start;
    FDecoderRunsLater = moved->start - segment.start;
  }
  return moved;
}

TSeekLanding::TPicture TSeekLanding::Picture(GstClockTime given, GstClockTime decoded, GstClockTime duration) {
  const GstClockTime placed = Valid(given) ? given : FNextStamp;
  FNextStamp = Valid(placed) && Valid(duration) ? placed + duration : GST_CLOCK_TIME_NONE;
  if (!FPlacing)
    return {true, Valid(placed) ? placed : decoded, duration};
  // Before the target's picture: one that lies before the target, or that
  // cannot be placed, is not shown.
  if (!Valid(placed))
    return {};
  // A picture that ends within a hair of the target does not hold it: a
  // position comes in 100 ns units and a stamp from a 90 kHz clock, so the
  // start of a picture (68.5333333... s) is not always a position, and the
  // one that asks for it lands a few nanoseconds before.
  constexpr GstClockTime Hair = GST_USECOND;
  const GstClockTime end = Valid(duration) ? placed + duration : placed + 1;
  if (end <= FPlaceStamp + Hair)
    return {};
  FPlacing = false;
  if (placed >= FPlaceStamp)
    return {true, placed, duration};
  // The picture the target falls in: shown from the target on, as a decoder
  // clips it.
  return {true, FPlaceStamp, Valid(duration) ? end - FPlaceStamp : GST_CLOCK_TIME_NONE};
}
