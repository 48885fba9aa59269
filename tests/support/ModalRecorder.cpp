/*
 * Polls every 20 ms for an active modal dialog, copies its details into a list and then rejects
 * it, which lets its event loop return.
 */
#include "support/ModalRecorder.h"

#include <QApplication>
#include <QDialog>

TModalRecorder::TModalRecorder(bool messageBoxesOnly) {
  FPoll.setInterval(20);
  QObject::connect(&FPoll, &QTimer::timeout, [this, messageBoxesOnly] {
    auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // A modal widget that is no QDialog casts to null and stays open, unrecorded.
    if (!modal || !modal->isVisible() || (messageBoxesOnly && !qobject_cast<QMessageBox *>(modal)))
      return;
    TModal seen{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), {}, {}, {}, {}};
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      seen.Text = box->text();
      seen.Icon = box->icon();
      seen.Buttons = box->standardButtons();
      seen.Format = box->textFormat();
    }
    FModals.push_back(seen);
    modal->reject();
  });
  FPoll.start();
}
