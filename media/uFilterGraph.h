#pragma once
// The filter graph: the one object through which the program plays media.
//
// The public operations send their notices to the bound components and guard
// against an inactive graph, in one place, so that every implementation (the
// GStreamer graph of the program and the scripted graph of the unit tests)
// behaves alike. Implementations provide the Do* hooks.

#include <cstdint>
#include <string>
#include <vector>

// What the graph tells the components bound to it, before or after it acts.
enum class TGraphNotice {
  Activated,    // a new graph exists; track bars take its seeking link
  Deactivating, // the graph is about to be released; track bars drop the link
  Rendering,    // a file is about to be rendered
  Rendered,     // a file was rendered
  Play,         // the graph is about to run
  Pause,        // the graph is about to pause
  Stop,         // the graph is about to stop
  LengthKnown,  // the rendered file's full length is known (its end measured)
};

class TFilterGraph;

// A component bound to a graph: the video area and the track bar.
class TGraphClient {
public:
  virtual ~TGraphClient() = default;
  virtual void GraphNotice(TFilterGraph &graph, TGraphNotice notice) = 0;
};

class TFilterGraph {
public:
  virtual ~TFilterGraph();
  TFilterGraph(const TFilterGraph &) = delete;
  TFilterGraph &operator=(const TFilterGraph &) = delete;

  bool Active() const { return FActive; }
  // True creates a graph (nothing when one exists); false releases it.
  void SetActive(bool active);

  // Nothing without a graph; otherwise Stop, then empty the graph of all but
  // the attached renderers. Raises EDirectShowException on failure.
  void ClearGraph();
  // Nothing without a graph; otherwise builds the chain for the file at Path
  // (bytes as given, relative to the current directory) and returns once the
  // first frame is ready. Raises EDirectShowException on failure.
  void RenderFile(const std::string &path);
  void Play();
  void Pause();
  void Stop();
  // Draws the first picture of the rendered file at `path` into the video
  // area at once, before the file is rendered again from its start: false
  // (nothing drawn) when the graph kept no such picture, or it no longer fits
  // the file on disk or the area's size.
  bool ShowFirstPicture(const std::string &path);

  // 0..10000; the level is v - 10000 hundredths of a dB. Reads 0 without a
  // graph; a value outside 0..10000 is not applied.
  int Volume() const;
  void SetVolume(int volume);

  // Seeking, in 100-ns units. False when there is no graph or no answer.
  bool GetDuration(int64_t &duration) const;
  bool GetCurrentPosition(int64_t &position) const;
  bool GetStopPosition(int64_t &position) const;
  // Absolute position; the stop position and the running/paused state stay.
  bool SetCurrentPosition(int64_t position);

  // Binding of components; a component unbinds itself before it goes away.
  void Attach(TGraphClient *client);
  void Detach(TGraphClient *client);

protected:
  TFilterGraph() = default;
  void Notify(TGraphNotice notice);

  virtual void DoActivate() = 0;
  virtual void DoDeactivate() = 0;
  virtual void DoClear() = 0;
  virtual void DoRender(const std::string &path) = 0;
  virtual void DoPlay() = 0;
  virtual void DoPause() = 0;
  virtual void DoStop() = 0;
  virtual int DoGetVolume() const = 0;
  virtual void DoSetVolume(int volume) = 0;
  virtual bool DoGetDuration(int64_t &duration) const = 0;
  virtual bool DoGetCurrentPosition(int64_t &position) const = 0;
  virtual bool DoGetStopPosition(int64_t &position) const = 0;
  virtual bool DoSetCurrentPosition(int64_t position) = 0;
  // A graph that keeps no first picture shows none.
  virtual bool DoShowFirstPicture(const std::string &) { return false; }

  const std::vector<TGraphClient *> &Clients() const { return FClients; }

private:
  bool FActive = false;
  std::vector<TGraphClient *> FClients;
};
