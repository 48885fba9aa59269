#include "app/uMain.h"

#include "overlay/uFileList.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"

#include <QApplication>
#include <QMessageBox>

void TfmMain::ShowFileList(const std::string &name) {
  const QRect outer = frameGeometry();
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
