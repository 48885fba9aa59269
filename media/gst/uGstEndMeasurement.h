#pragma once
// MeasureStreamEnd on a thread of its own, the answer handed back to the
// user-interface thread through its event loop.
//
// The measurement reads the file on a graph of its own; on a file whose reads
// hang (a stalled network mount) even that graph's teardown waits for the
// read. So the user-interface thread never waits for it: the thread owns its
// graph and ends it itself, and a measurement no longer wanted is abandoned,
// not joined. Its answer then goes nowhere and the thread ends when the read
// does.

#include <gst/gst.h>

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class TGstEndMeasurement : public QObject {
  Q_OBJECT
public:
  // Called on the thread that made the measurement, from its event loop, with
  // the end in stream time (GST_CLOCK_TIME_NONE: not found).
  using TDone = std::function<void(GstClockTime end)>;

  // Starts measuring the file at `path`; create on the user-interface thread.
  TGstEndMeasurement(const std::string &path, TDone done);
  // Abandons a measurement still under way without waiting for it.
  ~TGstEndMeasurement() override;

  // Measurements whose threads have not ended yet, abandoned ones included.
  static int Running();

  struct TShared; // what the thread sees; outlives this object if need be

private:
  // The thread's work: measures, then answers the target if there still is one.
  static void Measure(const std::shared_ptr<TShared> &shared, const std::string &path);

  std::shared_ptr<TShared> FShared;
  TDone FDone;
};
