#pragma once
// Records every modal window that opens while it lives (class, caption, text,
// icon, buttons) and closes it as Escape would, from inside its event loop.

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

class TModalRecorder {
public:
  struct TModal {
    QString ClassName, Caption, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon; // message boxes only
    QMessageBox::StandardButtons Buttons;
    Qt::TextFormat Format = Qt::AutoText;
  };

  // messageBoxesOnly: other dialogs are left to the test to answer.
  explicit TModalRecorder(bool messageBoxesOnly = false);
  const std::vector<TModal> &Modals() const { return FModals; }

private:
  std::vector<TModal> FModals;
  QTimer FPoll;
};
