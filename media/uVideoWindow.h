#pragma once
// The video area: a native window into which the graph's video sink draws.

#include "media/uFilterGraph.h"

#include <QWidget>

class TVideoWindow;

// A graph that draws into a video window implements this to follow it: told on
// the user-interface thread when the window's size or native window changes.
class TVideoWindowListener {
public:
  virtual ~TVideoWindowListener() = default;
  virtual void VideoWindowChanged(TVideoWindow &window) = 0;
  // A picture of someone else's is about to be drawn into the window (the
  // next file's, prepared ahead): the graph draws no more there until its
  // next file starts, or one more picture of the old file could land on it.
  virtual void VideoWindowLent(TVideoWindow &window) = 0;
};

class TVideoWindow : public QWidget, public TGraphClient {
  Q_OBJECT
public:
  explicit TVideoWindow(QWidget *parent = nullptr);
  ~TVideoWindow() override;

  // Binds the window to `graph` (nullptr unbinds), so that the graph finds it
  // among its clients and draws into it.
  void SetFilterGraph(TFilterGraph *graph);
  TFilterGraph *FilterGraph() const { return FGraph; }
  // For a graph that goes before the window: forget it without touching it.
  void ForgetFilterGraph(TFilterGraph *graph);

  void GraphNotice(TFilterGraph &graph, TGraphNotice notice) override;

  // A native window of its own that is never shown, for a video sink to hold
  // while the graph changes files: an X sink paints the window it holds
  // black when it is reset, and nothing of that may reach the screen.
  WId ParkingWinId();
  // Tells the bound graph that another picture is about to be drawn here.
  void LendToOtherPicture();

  // Qt paints nothing here: the video sink owns the window's pixels.
  QPaintEngine *paintEngine() const override { return nullptr; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  void TellGraph();
  // The bound graph, when it follows the window; nullptr otherwise.
  TVideoWindowListener *Listener() const;

  TFilterGraph *FGraph = nullptr;
  QWidget *FParking = nullptr; // a hidden child, made when first asked for
};
