#include "bench/SoundRecorder.h"

#include "bench/Results.h"
#include "bench/ScreenSampling.h"

#include <algorithm>
#include <cstdlib>
#include <pulse/pulseaudio.h>
#include <stdexcept>

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr double QuietMs = 150;

void OnContextState(pa_context *, void *recorder) { static_cast<TSoundRecorder *>(recorder)->StateChanged(); }
void OnStreamState(pa_stream *, void *recorder) { static_cast<TSoundRecorder *>(recorder)->StateChanged(); }
void OnReadable(pa_stream *, size_t, void *recorder) { static_cast<TSoundRecorder *>(recorder)->Readable(); }

// Holds PulseAudio's thread off the recorder's objects for a scope.
class TMainloopLock {
public:
  explicit TMainloopLock(pa_threaded_mainloop *mainloop) : FMainloop(mainloop) { pa_threaded_mainloop_lock(mainloop); }
  ~TMainloopLock() { pa_threaded_mainloop_unlock(FMainloop); }
  TMainloopLock(const TMainloopLock &) = delete;
  TMainloopLock &operator=(const TMainloopLock &) = delete;

private:
  pa_threaded_mainloop *FMainloop;
};

} // namespace

void TSoundRecorder::TMainloopFree::operator()(pa_threaded_mainloop *mainloop) const {
  pa_threaded_mainloop_stop(mainloop);
  pa_threaded_mainloop_free(mainloop);
}
void TSoundRecorder::TContextUnref::operator()(pa_context *context) const {
  pa_context_disconnect(context);
  pa_context_unref(context);
}
void TSoundRecorder::TStreamUnref::operator()(pa_stream *stream) const {
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

TSoundRecorder::TSoundRecorder(const std::string &server, const std::string &source)
    : FMainloop(pa_threaded_mainloop_new()) {
  if (!FMainloop)
    throw std::runtime_error("no PulseAudio main loop");
  try {
    Connect(server, source);
  } catch (...) {
    pa_threaded_mainloop_stop(FMainloop.get());
    FStream.reset();
    FContext.reset();
    throw;
  }
}

void TSoundRecorder::Connect(const std::string &server, const std::string &source) {
  {
    TMainloopLock lock(FMainloop.get());
    FContext.reset(pa_context_new(pa_threaded_mainloop_get_api(FMainloop.get()), "bench recorder"));
    pa_context_set_state_callback(FContext.get(), OnContextState, this);
    if (pa_context_connect(FContext.get(), server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(FMainloop.get()) < 0)
      throw std::runtime_error("cannot reach the sound server " + server);
    while (pa_context_get_state(FContext.get()) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext.get())))
        throw std::runtime_error("the sound server " + server + " refused the recorder");
      pa_threaded_mainloop_wait(FMainloop.get());
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, Channels};
    FStream.reset(pa_stream_new(FContext.get(), "monitor", &spec, nullptr));
    pa_stream_set_state_callback(FStream.get(), OnStreamState, this);
    pa_stream_set_read_callback(FStream.get(), OnReadable, this);
    // Reads of 5 ms; the latency of each read interpolated from the
    // server's timing, kept up to date.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(FStream.get(), source.c_str(), &attributes, flags) < 0)
      throw std::runtime_error("cannot record " + source);
    while (pa_stream_get_state(FStream.get()) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(FStream.get())))
        throw std::runtime_error("cannot record " + source);
      pa_threaded_mainloop_wait(FMainloop.get());
    }
  }
}

TSoundRecorder::~TSoundRecorder() {
  // The stream and the context go while PulseAudio's thread runs, under
  // its lock; then the thread stops (the main loop's deleter).
  TMainloopLock lock(FMainloop.get());
  FStream.reset();
  FContext.reset();
}

void TSoundRecorder::StateChanged() { pa_threaded_mainloop_signal(FMainloop.get(), 0); }

void TSoundRecorder::Readable() {
  const void *data = nullptr;
  size_t bytes = 0;
  while (pa_stream_peek(FStream.get(), &data, &bytes) == 0 && bytes > 0) {
    const std::size_t frames = bytes / (Channels * sizeof(short));
    // The latency (signed: a monitor hears the sink's sound before the
    // sink plays it) is that of the first sample of the chunk peeked, which
    // stays in the stream's buffer until it is dropped.
    pa_usec_t usec = 0;
    int negative = 0;
    const bool timed = pa_stream_get_latency(FStream.get(), &usec, &negative) == 0;
    const double now = NowMs();
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (timed) {
        const double latencyMs = (negative ? -1.0 : 1.0) * static_cast<double>(usec) / 1000.0;
        FStarts.push_back(now - latencyMs - static_cast<double>(FLevels.size()) * 1000.0 / Rate);
      }
      const auto *samples = static_cast<const short *>(data);
      for (std::size_t frame = 0; frame < frames; ++frame) {
        // A hole (lost data) counts as silence, keeping the count of samples.
        const int left = data ? std::abs(samples[Channels * frame]) : 0;
        const int right = data ? std::abs(samples[Channels * frame + 1]) : 0;
        FLevels.push_back(static_cast<short>(std::min(32767, std::max(left, right))));
      }
    }
    pa_stream_drop(FStream.get());
  }
}

double TSoundRecorder::FirstSampleMs() {
  // The server's sink is timed by the same clock: every read tells the same
  // start, but for the noise of its latency estimate and of the moment it
  // was taken; the median keeps clear of both.
  return Median(FStarts);
}

std::vector<double> TSoundRecorder::Onsets() {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<double> onsets;
  if (FLevels.empty() || FStarts.empty())
    return onsets;
  const short loudest = *std::max_element(FLevels.begin(), FLevels.end());
  if (loudest < 300) // nothing above the noise of a lossy codec: no sound at all
    return onsets;
  const short threshold = static_cast<short>(loudest / 3);
  const double first = FirstSampleMs();
  const auto quiet = static_cast<std::size_t>(QuietMs * Rate / 1000);
  std::size_t lastLoud = 0;
  bool anyLoud = false;
  for (std::size_t i = 0; i < FLevels.size(); ++i) {
    if (FLevels[i] < threshold)
      continue;
    if (!anyLoud || i - lastLoud >= quiet)
      onsets.push_back(first + static_cast<double>(i) * 1000.0 / Rate);
    anyLoud = true;
    lastLoud = i;
  }
  return onsets;
}

double TSoundRecorder::TimingSpreadMs() {
  std::lock_guard<std::mutex> guard(FLock);
  if (FStarts.size() < 4)
    return 0;
  std::vector<double> starts = FStarts;
  std::sort(starts.begin(), starts.end());
  return starts[starts.size() * 3 / 4] - starts[starts.size() / 4];
}
