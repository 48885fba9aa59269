#include "app/uMain.h"

#include "media/uVideoWindow.h"
#include "overlay/uFileList.h"
#include "playback/uVTRDisplayReSize.h"

#include <QMenuBar>
#include <algorithm>

QSize TfmMain::ClientSize() const {
  // Below the menu bar, the status bar's strip included. Before the window is
  // first shown the menu bar is not laid out yet; its size hint is its height.
  const QMenuBar *menu = menuBar();
  const int menuHeight = menu->isVisible() ? menu->height() : menu->sizeHint().height();
  return QSize(width(), height() - menuHeight);
}

void TfmMain::ApplyDisplayMode(uint8_t mode) {
  if (!FDisplayReSize)
    return;
  const QSize client = ClientSize();
  const QSize area = VideoAreaSize(*FDisplayReSize, mode, client.width(), client.height());
  // Only width and height: the area stays at the client's top-left corner. A
  // negative height shows an area of no height.
  VideoWindowMain->resize(area.width(), std::max(area.height(), 0));
}

void TfmMain::CycleDisplayMode() {
  FDisplayMode = FDisplayMode == 0 ? 1 : FDisplayMode == 1 ? 2 : 0;
  ApplyDisplayMode(FDisplayMode);
}

void TfmMain::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  FitOuterSizeOnceFrameKnown();
  FLastOuterBounds = frameGeometry();
  PlaceFileList();
}

void TfmMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FitOuterSizeOnceFrameKnown();
  FLastOuterBounds = frameGeometry();
  // Resizes made while the stored bounds are applied during creation size
  // nothing; the end of creation covers them.
  if (!FFileList)
    return;
  ShowFileList({});
  ApplyDisplayMode(FDisplayMode);
}
