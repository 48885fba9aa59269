#include "media/gst/uGstFilterGraph.h"
#include "media/gst/uGstAudioOutput.h"
#include "media/gst/uGstBusPump.h"
#include "media/gst/uGstClockRebase.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstError.h"
#include "media/gst/uGstDecoderSetup.h"
#include "media/gst/uGstEndMeasurement.h"
#include "media/gst/uGstSeekLead.h"
#include "media/gst/uGstStreamEnd.h"
#include "media/gst/uGstVideoOutput.h"
#include "platform/uXImagePut.h"

#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Long enough for a slow disk or a first-time plug-in scan; a file that has not
// prerolled by then never will.
constexpr GstClockTime PrerollTimeout = 20 * GST_SECOND;

constexpr int FullVolume = 10000;

// How far the demuxer's length or the position may lie from the measured end
// before they are taken for wrong: farther than the last frame's length and the
// first frame's offset together, nearer than any real error. (A 33-bit time
// stamp that wraps inside the file throws them off by 26.5 hours.)
constexpr GstClockTime LengthTolerance = GST_SECOND;

// A seek to the end goes this much before it (100 ns units): every picture
// ends at the end at the latest, so an accurate seek to the end itself
// decodes none and leaves the old picture on the screen; a millisecond before,
// it shows the last picture.
constexpr int64_t LastPictureLead = 10'000;

// Rows of black painted into the video area at a time.
constexpr int BlackBandRows = 64;

GstClockTime Distance(GstClockTime a, GstClockTime b) { return a > b ? a - b : b - a; }

std::string CoreErrorText(GstCoreError code) {
  TGChars text(gst_error_get_message(GST_CORE_ERROR, code));
  return text ? text.get() : "";
}

GstPadProbeReturn OnFrame(GstPad *pad, GstPadProbeInfo *info, gpointer observer) {
  int64_t position = -1;
  const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
  if (GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
    if (GST_CLOCK_TIME_IS_VALID(streamTime))
      position = static_cast<int64_t>(streamTime / 100);
    gst_event_unref(event);
  }
  (*static_cast<TGstFilterGraph::TFrameObserver *>(observer))(position);
  return GST_PAD_PROBE_OK;
}

} // namespace

TGstFilterGraph::TGstFilterGraph() {
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
  FAudio = std::make_unique<TGstAudioOutput>();
}

TGstFilterGraph::~TGstFilterGraph() {
  Release();
  // A video area that outlives the graph must not reach back into it.
  for (TGraphClient *client : Clients())
    if (auto *area = dynamic_cast<TVideoArea *>(client))
      area->GraphGone(*this);
}

void TGstFilterGraph::SetFrameObserver(TFrameObserver observer) {
  // The probe reads it from a streaming thread: change it only while no
  // pipeline exists.
  if (!Active())
    FFrameObserver = std::move(observer);
}

void TGstFilterGraph::DoActivate() {
  try {
    FPipeline = MakeElement("playbin");
    FVideo = std::make_unique<TGstVideoOutput>();
    GstElement *audio = FAudio->MakeBin();

    guint flags = 0;
    g_object_get(FPipeline.get(), "flags", &flags, nullptr);
    if (FVideo->ConvertsItself())
      flags |= play_flag::NativeVideo; // one conversion, in the output, not two
    // Nothing here shows subtitles or changes the colours: without these
    // playbin builds no subtitle path and no colour-balance element (with
    // its own converter) in front of the output, for each file.
    flags &= ~(play_flag::Text | play_flag::SoftColorBalance);
    // The picture fills the whole area: no letterboxing by the sink.
    g_object_set(FPipeline.get(), "video-sink", FVideo->Sink(), "audio-sink", audio,
                 "force-aspect-ratio", FALSE, "flags", flags, nullptr);
    // The picture and the time follow the system's monotonic clock, and the
    // sound sink follows it too, not the other way round: a sound server's
    // stream time runs on before the server plays a new stream (while it
    // still plays out what it queued before the stream came) and then stands
    // still until the sound catches up, and it ends with the server. On the
    // sink's clock the picture stood still then; on this one the sink moves
    // the sound into place (see uGstSoundSlaving) and the picture never waits.
    TGstRef<GstClock> clock(gst_system_clock_obtain());
    gst_pipeline_use_clock(GST_PIPELINE(FPipeline.get()), clock.get());

    if (FFrameObserver) {
      TGstPad pad(gst_element_get_static_pad(FVideo->Overlay(), "sink"));
      gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnFrame, &FFrameObserver, nullptr);
    }
    // The sound output's errors are its own: it plays on silently.
    FPump = std::make_unique<TGstBusPump>(FPipeline.get(), [this](GstMessage *message) { FAudio->TakeError(message); });
    FPump->AnswerFor(FVideo->Overlay());
    FSeekLead = std::make_unique<TGstSeekLead>(FPipeline.get());
    RebaseWrappingClocksIn(FPipeline.get());
    SetUpDecodersOf(FPipeline.get(), FVideo->ConvertsItself());
    DoSetVolume(FullVolume);
    ForgetMedia();
    FWindow = 0;
    FollowBoundWindow();
  } catch (...) {
    Release();
    throw;
  }
}

void TGstFilterGraph::DoDeactivate() { Release(); }

void TGstFilterGraph::Release() {
  if (FPipeline) {
    // The sound device leaves the pipeline before NULL, where it would be
    // closed here, on this thread.
    gst_element_set_state(FPipeline.get(), GST_STATE_READY);
    FAudio->PipelineGoing();
    gst_element_set_state(FPipeline.get(), GST_STATE_NULL);
  }
  FPump.reset(); // after NULL: no streaming thread posts any more
  FSeekLead.reset(); // before the pipeline it is connected to
  FPipeline.reset();
  if (FVideo)
    gst_element_set_state(FVideo->Sink(), GST_STATE_NULL); // probed but never added
  FVideo.reset();
  ForgetMedia();
}

void TGstFilterGraph::DoClear() {
  // READY lets go of the file and the decoders (they stop on the way down
  // from PAUSED) and keeps the video sink's X connection open for the next
  // file. (playbin's sound chain closes its sound sink here; the sound output
  // has the next file's device opened ahead.)
  ParkSink();
  gst_element_set_state(FPipeline.get(), GST_STATE_READY);
  g_object_set(FPipeline.get(), "uri", nullptr, nullptr);
  FPump->Drain();
  ForgetMedia();
}

void TGstFilterGraph::ForgetMedia() {
  FHasMedia = false;
  FHasPictures = false;
  FSoughtEnd = -1;
  FRenderedPath.clear();
  FEndToMeasure = false;
  FMeasuring = false;
  FMeasurement.reset(); // abandoned when under way, not waited for
  FMeasuredEnd = 0;
  FFirstPicture.Forget();
}

void TGstFilterGraph::DoRender(const std::string &path) {
  GError *raw = nullptr;
  TGChars uri(gst_filename_to_uri(path.c_str(), &raw));
  TGError error(raw);
  if (!uri)
    throw MediaError(*error);

  // A file may be rendered over another without a ClearGraph in between.
  ParkSink();
  gst_element_set_state(FPipeline.get(), GST_STATE_READY);
  ForgetMedia();
  FSeekTarget = -1;
  FSeekLead->Forget();
  FollowBoundWindow();
  KeepPictureUntilPreroll();
  FPump->Drain(); // no stale error may be taken for this file's
  g_object_set(FPipeline.get(), "uri", uri.get(), nullptr);
  try {
    SetPipelineState(GST_STATE_PAUSED);
    WaitForPreroll();
  } catch (...) {
    // A failed render leaves an empty graph.
    gst_element_set_state(FPipeline.get(), GST_STATE_NULL);
    g_object_set(FPipeline.get(), "uri", nullptr, nullptr);
    FPump->Drain();
    throw;
  }
  FHasMedia = true;
  FHasPictures = ShowsPictures();
  if (!FHasPictures)
    PaintAreaBlack(); // or the last file's last picture would stay there
  else if (FVideo->ConvertsItself())
    FFirstPicture.Take(FVideo->Scaler(), FVideo->Overlay(), path, FAreaSize); // (the Xv sink holds it unscaled)
  FRenderedPath = path;
  DoSetVolume(FVolume); // the new file's sound chain took playbin's own level
  // Measured when the length is first asked for, not here: stepping through
  // files renders each without waiting for it.
  FEndToMeasure = LengthStopsAtLastTimestamp(FPipeline.get());
  // GStreamer's own graph inspection: where a developer set
  // GST_DEBUG_DUMP_DOT_DIR (read by gst_init), each rendered graph is written
  // there as a .dot file; otherwise this does nothing.
  GST_DEBUG_BIN_TO_DOT_FILE_WITH_TS(GST_BIN(FPipeline.get()), GST_DEBUG_GRAPH_SHOW_ALL, "pravon-rendered");
}

bool TGstFilterGraph::ShowsPictures() const {
  gint videos = 0;
  g_object_get(FPipeline.get(), "n-video", &videos, nullptr);
  return videos > 0;
}

void TGstFilterGraph::PaintAreaBlack() const {
  if (!FWindow || FAreaSize.Empty())
    return;
  PutBgrxPicture(FWindow, FAreaSize.Width, FAreaSize.Height, BlackBandRows,
                 [](int, int rows, uint8_t *pixels, int stride) {
                   std::fill_n(pixels, static_cast<size_t>(stride) * rows, uint8_t{0});
                   return true;
                 });
}

void TGstFilterGraph::ParkSink() {
  // On the way from PAUSED to READY playbin takes its video sink down to
  // NULL and up again, and an X sink paints the window it holds black when
  // it goes to NULL: long before the next file's first picture, a black
  // flash between files. It paints the hidden window instead.
  GstState state = GST_STATE_NULL;
  gst_element_get_state(FPipeline.get(), &state, nullptr, 0);
  if (FWindow && FParking && state >= GST_STATE_PAUSED)
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(FVideo->Overlay()), FParking);
}

void TGstFilterGraph::KeepPictureUntilPreroll() {
  // An X sink that holds a window also paints it black on its way from
  // READY to PAUSED. Without a window it paints nothing; it asks for one
  // through the bus (prepare-window-handle, answered by the pump) when the
  // first picture's format is known, and draws that picture over the old one.
  if (FWindow)
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(FVideo->Overlay()), 0);
}

void TGstFilterGraph::WaitForPreroll() {
  // Warnings (a stream without a decoder while another plays) are not
  // failures: a partly rendered file counts as rendered.
  const GstClockTime deadline = gst_util_get_timestamp() + PrerollTimeout;
  for (;;) {
    const GstClockTime now = gst_util_get_timestamp();
    const GstClockTime left = now < deadline ? deadline - now : 0;
    TGstMessage message(gst_bus_timed_pop_filtered(
        FPump->Bus(), left, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    if (!message)
      throw EDirectShowException("The media file did not become ready to play in time.",
                                 media_code::Timeout);
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
      if (FAudio->TakeError(message.get()))
        continue; // the file goes on without sound
      GError *raw = nullptr;
      gst_message_parse_error(message.get(), &raw, nullptr);
      TGError error(raw);
      throw MediaError(*error);
    }
    if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(FPipeline.get()))
      return;
  }
}

void TGstFilterGraph::Fail(uint32_t code, const std::string &fallback) {
  bool audio = false;
  Raise(PopError(audio), code, fallback);
}

TGstMessage TGstFilterGraph::PopError(bool &audio) {
  // The element that failed usually said why on the bus.
  while (TGstMessage message{gst_bus_pop_filtered(FPump->Bus(), GST_MESSAGE_ERROR)}) {
    if (!FAudio->TakeError(message.get()))
      return message;
    audio = true;
  }
  return {};
}

void TGstFilterGraph::Raise(TGstMessage message, uint32_t code, const std::string &fallback) {
  if (message) {
    GError *raw = nullptr;
    gst_message_parse_error(message.get(), &raw, nullptr);
    TGError error(raw);
    throw MediaError(*error);
  }
  throw EDirectShowException(fallback, code);
}

void TGstFilterGraph::SetPipelineState(GstState state) {
  GstState current = GST_STATE_NULL;
  gst_element_get_state(FPipeline.get(), &current, nullptr, 0);
  if (state >= GST_STATE_PAUSED && current <= GST_STATE_READY)
    FAudio->Prepare(); // the stop closed the sound device
  if (gst_element_set_state(FPipeline.get(), state) != GST_STATE_CHANGE_FAILURE)
    return;
  bool audio = false;
  TGstMessage error = PopError(audio);
  if (!error && (audio || FAudio->TakeFailedChange()) &&
      gst_element_set_state(FPipeline.get(), state) != GST_STATE_CHANGE_FAILURE)
    return;
  Raise(std::move(error), media_code::Failure, CoreErrorText(GST_CORE_ERROR_STATE_CHANGE));
}

void TGstFilterGraph::ChangeState(GstState state) {
  if (!FHasMedia)
    return; // an empty graph runs, pauses and stops without effect
  SetPipelineState(state);
}

void TGstFilterGraph::DoPlay() { ChangeState(GST_STATE_PLAYING); }
void TGstFilterGraph::DoPause() { ChangeState(GST_STATE_PAUSED); }
// READY keeps the video sink's X connection open for the next run (the sound
// device: see DoClear).
void TGstFilterGraph::DoStop() {
  ParkSink();
  ChangeState(GST_STATE_READY);
}

int TGstFilterGraph::DoGetVolume() const { return FVolume; }

void TGstFilterGraph::DoSetVolume(int volume) {
  // The bottom of the scale is silence, not -100 dB.
  FAudio->SetLevel(volume == 0 ? 0.0 : std::pow(10.0, (volume - FullVolume) / 100.0 / 20.0));
  FVolume = volume;
}

TGstFilterGraph::TAppliedVolume TGstFilterGraph::AppliedVolume() const {
  if (!FPipeline)
    return {};
  const TGstSinkSwitch::TApplied applied = FAudio->Applied();
  return {applied.Decibels, applied.Linear};
}

std::string TGstFilterGraph::AudioSinkFactory() const { return FAudio->SinkFactory(); }
TGstElement TGstFilterGraph::AudioSinkInUse() const { return FAudio->SinkInUse(); }

// GStreamer counts nanoseconds; the program counts 100 ns.
bool TGstFilterGraph::DoGetDuration(int64_t &duration) const {
  gint64 ns = 0;
  if (!FHasMedia || !gst_element_query_duration(FPipeline.get(), GST_FORMAT_TIME, &ns) || ns < 0)
    return false;
  gint64 reached = 0;
  if (!gst_element_query_position(FPipeline.get(), GST_FORMAT_TIME, &reached))
    reached = 0;
  duration = static_cast<int64_t>(
                 FullLength(static_cast<GstClockTime>(ns), static_cast<GstClockTime>(std::max<gint64>(reached, 0)))) /
             100;
  return true;
}

GstClockTime TGstFilterGraph::FullLength(GstClockTime demuxed, GstClockTime reached) const {
  // The full length: to the end of the last frame, where playback ends, also
  // where the demuxer counts only to the last time stamp.
  const GstClockTime measured = MeasuredEnd();
  GstClockTime length = demuxed;
  if (measured)
    // A demuxer whose figure lies far from the end found in the tail got it
    // wrong (a wrapped time stamp); the tail's own stamps are read as stream time.
    length = Distance(demuxed, measured) > LengthTolerance ? measured : std::max(demuxed, measured);
  // Never short of where playback has got to: at the end that is the last
  // frame's end, whatever the parse of the tail made of streams stamped in
  // decoding order only. A position far past the measured end is a wrapped
  // one, not a longer file.
  if (!measured || reached <= measured + LengthTolerance)
    length = std::max(length, reached);
  return length;
}

GstClockTime TGstFilterGraph::MeasuredEnd() const {
  if (FEndToMeasure) {
    FEndToMeasure = false;
    FMeasuring = true;
    // The answer can only come while the measurement is kept, so for this file.
    // (The answer changes only the cached figure: the notice is sent from
    // this reader of the length as the graph would send it.)
    auto *graph = const_cast<TGstFilterGraph *>(this);
    FMeasurement = std::make_unique<TGstEndMeasurement>(FRenderedPath, [graph](GstClockTime end) {
      graph->FMeasuredEnd = GST_CLOCK_TIME_IS_VALID(end) ? end : 0;
      graph->FMeasuring = false;
      graph->Notify(TGraphNotice::LengthKnown);
    });
  }
  return FMeasuredEnd;
}

bool TGstFilterGraph::DoGetCurrentPosition(int64_t &position) const {
  if (!FHasMedia)
    return false;
  gint64 ns = 0;
  if (gst_element_query_position(FPipeline.get(), GST_FORMAT_TIME, &ns) && ns >= 0) {
    FSeekTarget = -1;
    position = ns / 100;
    if (FSoughtEnd >= 0 && position >= FSoughtEnd - LastPictureLead)
      position = FSoughtEnd; // at the last picture of a seek to the end
    return true;
  }
  if (FSeekTarget < 0)
    return false;
  position = FSeekTarget;
  return true;
}

bool TGstFilterGraph::DoGetStopPosition(int64_t &position) const {
  if (!FHasMedia)
    return false;
  TGstQuery query(gst_query_new_segment(GST_FORMAT_TIME));
  if (gst_element_query(FPipeline.get(), query.get())) {
    GstFormat format = GST_FORMAT_UNDEFINED;
    gint64 stop = -1;
    gst_query_parse_segment(query.get(), nullptr, &format, nullptr, &stop);
    // A stop at the demuxer's own length is no stop set: the end of the media,
    // which may lie beyond that length (DoGetDuration).
    gint64 length = -1;
    const bool atLength =
        gst_element_query_duration(FPipeline.get(), GST_FORMAT_TIME, &length) && stop >= length;
    if (format == GST_FORMAT_TIME && stop >= 0 && !atLength) {
      position = stop / 100;
      return true;
    }
  }
  return DoGetDuration(position); // no stop was set: the end of the media
}

bool TGstFilterGraph::DoSetCurrentPosition(int64_t position) {
  if (!FHasMedia)
    return false;
  // Flushing, so the picture moves now also when paused; accurate, so even a
  // one-second step lands where asked and not on the previous key frame (for
  // a demuxer that cannot find that key frame itself, the seek lead does).
  // The stop stays as it is, and so do the running or paused state.
  const int64_t target = std::max<int64_t>(position, 0);
  int64_t length = 0;
  const bool toEnd = DoGetDuration(length) && length > LastPictureLead && target >= length;
  if (!FSeekLead->Seek(static_cast<GstClockTime>(toEnd ? length - LastPictureLead : target) * 100))
    return false;
  FSeekTarget = toEnd ? length : target;
  FSoughtEnd = toEnd ? length : -1;
  return true;
}

bool TGstFilterGraph::DoShowFirstPicture(const std::string &path) {
  if (!FHasPictures || !FWindow || !FFirstPicture.Fits(path, FAreaSize))
    return false;
  // The file plays on until the command clears the graph: its next frame
  // would cover the first one.
  ParkSink();
  if (FFirstPicture.Show(FWindow))
    return true;
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(FVideo->Overlay()), FWindow); // back as it was
  return false;
}

void TGstFilterGraph::VideoAreaChanged(TVideoArea &area) {
  if (Active())
    FollowWindow(area);
}

void TGstFilterGraph::VideoAreaLent(TVideoArea &area) {
  // The sink takes the window back when the next file's first picture is
  // there (it asks for it then; see KeepPictureUntilPreroll).
  if (Active() && static_cast<guintptr>(area.NativeWindow()) == FWindow)
    ParkSink();
}

void TGstFilterGraph::FollowBoundWindow() {
  for (TGraphClient *client : Clients())
    if (auto *area = dynamic_cast<TVideoArea *>(client)) {
      FollowWindow(*area);
      return;
    }
}

void TGstFilterGraph::FollowWindow(TVideoArea &area) {
  // On the user-interface thread: the only place the toolkit may be asked
  // for the window.
  const auto handle = static_cast<guintptr>(area.NativeWindow());
  FParking = static_cast<guintptr>(area.ParkingWindow());
  if (handle != FWindow) {
    // A sink that already draws (into a window since replaced) is told at once;
    // one that has not started asks through the bus, and the pump answers.
    if (FWindow)
      gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(FVideo->Overlay()), handle);
    FPump->SetWindowHandle(handle);
    FWindow = handle;
  }
  const TAreaSize size = area.DeviceSize();
  FAreaSize = size;
  const bool resized = FVideo->SetSize(size.Width, size.Height);
  if (FHasMedia && !FHasPictures) {
    PaintAreaBlack(); // no picture to draw again: the area was uncovered or resized
    return;
  }
  GstState state = GST_STATE_NULL;
  gst_element_get_state(FPipeline.get(), &state, nullptr, 0);
  if (state != GST_STATE_PAUSED || !FHasMedia) {
    // The sink watches no window events: an expose makes it read the
    // window's new size, and a running sink then draws the next frame there.
    if (resized && FHasMedia)
      FVideo->Expose();
    return;
  }
  int64_t position = 0;
  if (resized && DoGetCurrentPosition(position))
    // The scaled picture has the old size: make the current frame again.
    DoSetCurrentPosition(position);
  else
    FVideo->Expose(); // a paused sink draws nothing by itself
}
