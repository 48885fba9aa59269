#include "app/uMain.h"

#include "overlay/uFileList.h"
#include "platform/uWindowFrame.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// Device pixels, as the X server counts them, in Qt's units.
QRect FromDevicePixels(const QRect &bounds, qreal ratio) {
  return QRectF(bounds.x() / ratio, bounds.y() / ratio, bounds.width() / ratio, bounds.height() / ratio).toRect();
}
} // namespace

QRect TfmMain::FileListOwnerFrame() {
  // Asked of the X server: Qt's own idea of where the window stands is stale
  // under a window manager that does not tell it of its frame's moves.
  if (!FWindowFrame && testAttribute(Qt::WA_WState_Created))
    FWindowFrame = std::make_unique<TWindowFrame>(winId(), [this] { PlaceFileList(); });
  QRect client, frame;
  if (FWindowFrame && FWindowFrame->Bounds(client, frame)) {
    const qreal ratio = devicePixelRatioF();
    return VisibleFrame(FromDevicePixels(frame, ratio), FromDevicePixels(client, ratio));
  }
  return VisibleFrame(frameGeometry(), geometry());
}

void TfmMain::ShowFileList(const std::string &name) {
  const QRect outer = FileListOwnerFrame();
  FFileList->setGeometry(FileListBounds(outer));
  FFileList->SelectFile(name);
  if (FileListTallEnough(outer.height())) {
    FFileList->show();
    FFileList->raise();
  }
  // Command keys keep reaching the main window. Only while the program is the
  // active application: asked from outside, X would have the window manager
  // take the focus from whatever program the user is typing in.
  if (QApplication::activeWindow())
    activateWindow();
  if (!TimerHyouji.isActive())
    TimerHyouji.start(); // a running timer is not restarted
}

void TfmMain::PlaceFileList() {
  // No window manager moves the overlay with the main window: it follows once
  // the move is known (the window manager moves the frame first, and the
  // program hears of it afterwards), and comes back on top of it, which the
  // manager may have raised meanwhile.
  if (!FFileList || !FFileList->isVisible())
    return;
  FFileList->setGeometry(FileListBounds(FileListOwnerFrame()));
  FFileList->raise();
}

void TfmMain::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // A minimised main window takes the overlay along: a window manager hides
  // only the windows it manages.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && FFileList)
    FFileList->hide();
  // Activated, the main window is raised by most window managers.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    PlaceFileList();
}

void TfmMain::TimerHyoujiTimer() {
  TimerHyouji.stop();
  FFileList->hide();
}

bool TfmMain::CheckLayeredWindows() {
  FLayeredWindowsChecked = true;
  const bool usable = TOSCheck().CanUseLayeredWindows();
  if (usable)
    return true;
  FLayeredWindowsMissing = true;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8("OS(WindowAttributes)チェックエラー"),
                  QString::fromUtf8("このアプリケーションはWINDOWS2000以降の透明化機能を\r\n"
                                    "使用できないOSは対応していません。"),
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
  // The rest of the creation runs; the program ends at the loop's first turn.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  return false;
}

// ---- Key assignments --------------------------------------------------------

void TfmMain::ShowKeyAssigns() {
  if (FKeyAssigns->exec() == QDialog::Accepted)
    FIniSet->SetKeys(FKeyAssigns->GetKeys());
}

void TfmMain::MNOptionKeyAssignsClick() { ShowKeyAssigns(); }
