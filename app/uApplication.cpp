#include "app/uApplication.h"

#include <QFont>
#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
  QFont::insertSubstitutions(QString::fromUtf8(FormFontFace),
                             {"Noto Sans CJK JP", "Noto Sans CJK", "IPAPGothic", "VL PGothic"});
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleCurrentException();
    return true;
  }
}

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
    message += '.';
  return message;
}

void HandleCurrentException() {
  std::string message;
  try {
    throw;
  } catch (const std::exception &error) {
    message = error.what();
  } catch (...) {
    message = "Unknown error";
  }
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle),
                  QString::fromUtf8(ErrorBoxText(message)), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText); // messages carry file names, which are data, never markup
  box.exec();
}
