#pragma once
// Opening a sound device's sink (the desktop's sound server, a sound card,
// JACK) on a thread of its own.
//
// A sound sink opens its device on the way to READY; the sound server's sink
// connects to the server there, and a connection to a server that does not
// answer can hang. So the user-interface thread never takes that step: a
// thread of its own takes it and hands the open sink back through the event
// loop. An attempt no longer wanted is abandoned, not waited for; its thread
// closes what it opened.

#include "media/gst/uGstHandles.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGstAudioDeviceOpen : public QObject {
  Q_OBJECT
public:
  // Called on the thread that made the attempt, from its event loop, with
  // the first sink of the list that opened (in READY), or with none.
  using TDone = std::function<void(TGstElement sink)>;
  // Called on the attempt's thread with each sink made, before it opens:
  // sets its properties, nothing else.
  using TSetup = std::function<void(GstElement *sink)>;

  // Starts trying `factories` in order; create on the user-interface thread.
  TGstAudioDeviceOpen(std::vector<std::string> factories, TSetup setup, TDone done);
  // Abandons an attempt still under way without waiting for it.
  ~TGstAudioDeviceOpen() override;

  // Attempts whose threads have not ended yet, abandoned ones included.
  static int Running();

  struct TShared; // what the thread sees; outlives this object if need be

private:
  std::shared_ptr<TShared> FShared;
  TDone FDone;
};

// The first of `factories` whose sink reaches READY, there; none when none
// does (also when a factory is not installed). Waits on the devices: for a
// thread of its own.
TGstElement OpenFirstAudioSink(const std::vector<std::string> &factories,
                               const TGstAudioDeviceOpen::TSetup &setup = {});

// Brings a sound sink down to NULL (closing its device, or its connection to
// the server) on a thread of its own, and lets it go there.
void CloseAudioSinkAside(TGstElement sink);
