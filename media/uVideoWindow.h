#pragma once
// The video area: a native window into which the graph's video sink draws.

#include "media/uFilterGraph.h"
#include "media/uVideoArea.h"

#include <QWidget>

class TVideoWindow : public QWidget, public TGraphClient, public TVideoArea {
  Q_OBJECT
public:
  explicit TVideoWindow(QWidget *parent = nullptr);
  ~TVideoWindow() override;

  // Binds the window to `graph` (nullptr unbinds), so that the graph finds it
  // among its clients and draws into it.
  void SetFilterGraph(TFilterGraph *graph);
  TFilterGraph *FilterGraph() const { return FGraph; }

  void GraphNotice(TFilterGraph &graph, TGraphNotice notice) override;

  unsigned long NativeWindow() override;
  unsigned long ParkingWindow() override;
  TAreaSize DeviceSize() const override;
  void GraphGone(TFilterGraph &graph) override;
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
  TVideoAreaListener *Listener() const;

  TFilterGraph *FGraph = nullptr;
  QWidget *FParking = nullptr; // a hidden child, made when first asked for
};
