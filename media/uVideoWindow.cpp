#include "media/uVideoWindow.h"

#include <QEvent>
#include <QPalette>

TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent) {
  // A window of its own for the sink to draw into, and no painting by Qt over
  // the picture (as Qt Multimedia's window renderer does).
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_PaintOnScreen);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  // The main window places and sizes the area itself; no layout may.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

TVideoWindow::~TVideoWindow() { SetFilterGraph(nullptr); }

void TVideoWindow::SetFilterGraph(TFilterGraph *graph) {
  if (graph == FGraph)
    return;
  if (FGraph)
    FGraph->Detach(this);
  FGraph = graph;
  if (FGraph) {
    FGraph->Attach(this);
    TellGraph();
  }
}

unsigned long TVideoWindow::NativeWindow() { return static_cast<unsigned long>(winId()); }

TAreaSize TVideoWindow::DeviceSize() const {
  const qreal scale = devicePixelRatioF();
  return {qRound(width() * scale), qRound(height() * scale)};
}

unsigned long TVideoWindow::ParkingWindow() {
  if (!FParking) {
    FParking = new QWidget(this);
    FParking->setAttribute(Qt::WA_NativeWindow);
    FParking->setAttribute(Qt::WA_DontCreateNativeAncestors);
    FParking->setGeometry(0, 0, 1, 1);
    FParking->hide();
  }
  return static_cast<unsigned long>(FParking->winId());
}

void TVideoWindow::GraphGone(TFilterGraph &graph) {
  if (&graph == FGraph)
    FGraph = nullptr;
}

void TVideoWindow::GraphNotice(TFilterGraph &, TGraphNotice) {
  // The graph asks the window for what it needs; the notices change nothing here.
}

void TVideoWindow::paintEvent(QPaintEvent *) {
  // Qt paints nothing (that would cover the picture); the graph redraws its
  // last picture where the window was uncovered, if it is paused.
  TellGraph();
}

void TVideoWindow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  TellGraph();
}

bool TVideoWindow::event(QEvent *event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WinIdChange)
    TellGraph();
  return handled;
}

TVideoAreaListener *TVideoWindow::Listener() const { return dynamic_cast<TVideoAreaListener *>(FGraph); }

void TVideoWindow::LendToOtherPicture() {
  if (TVideoAreaListener *listener = Listener())
    listener->VideoAreaLent(*this);
}

void TVideoWindow::TellGraph() {
  if (TVideoAreaListener *listener = Listener())
    listener->VideoAreaChanged(*this);
}
