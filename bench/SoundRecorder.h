#pragma once
// Records what a PulseAudio source hears (the null sink's monitor) and
// times every sample on NowMs' clock, the clock the screen reads are timed
// on: the time a sample was played is when it was read less the stream's
// latency at that moment. Then finds the onsets of the beeps in it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class TSoundRecorder {
public:
  // Starts recording at once; throws when the server or the source cannot
  // be reached.
  TSoundRecorder(const std::string &server, const std::string &source);
  ~TSoundRecorder();
  TSoundRecorder(const TSoundRecorder &) = delete;
  TSoundRecorder &operator=(const TSoundRecorder &) = delete;

  // The times (NowMs) at which a beep began in what was recorded so far: a
  // sample above a third of the loudest one after at least 150 ms of
  // nothing that loud.
  std::vector<double> Onsets();
  // How far the timing of the reads strayed from their median, in ms (the
  // middle half of them): how well the latency was known.
  double TimingSpreadMs();

  // Called on PulseAudio's thread.
  void StateChanged();
  void Readable();

private:
  struct TMainloopFree {
    void operator()(pa_threaded_mainloop *mainloop) const;
  };
  struct TContextUnref {
    void operator()(pa_context *context) const;
  };
  struct TStreamUnref {
    void operator()(pa_stream *stream) const;
  };
  void Connect(const std::string &server, const std::string &source);
  double FirstSampleMs(); // the time the first recorded sample was played

  std::unique_ptr<pa_threaded_mainloop, TMainloopFree> FMainloop;
  std::unique_ptr<pa_context, TContextUnref> FContext;
  std::unique_ptr<pa_stream, TStreamUnref> FStream;
  std::mutex FLock; // FLevels, FStarts
  std::vector<short> FLevels; // per sample, the louder channel's magnitude
  std::vector<double> FStarts; // per read: when its recording began, by its latency (NowMs)
};
