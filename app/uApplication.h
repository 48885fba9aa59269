#pragma once
// The application object: the default error handler that every error escaping
// an event handler reaches, and the idle notification.

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class TIdleNotifier;

class TApplication : public QApplication {
public:
  TApplication(int &argc, char **argv);
  ~TApplication() override;

  // The idle handler (ApplicationEvents1's idle event).
  void SetOnIdle(std::function<void()> onIdle);

  bool notify(QObject *receiver, QEvent *event) override;

private:
  std::unique_ptr<TIdleNotifier> FIdle;
};

// The text of the error box: the message with "." appended when its last
// character sorts above ".".
std::string ErrorBoxText(std::string message);
// Shows the current exception in the modal error box (caption "Pravon", error
// icon, OK); call it from a catch block. The program then goes on.
void HandleCurrentException();

// Wraps an event handler so that its errors reach the default error handler
// here, before they could unwind through the toolkit.
template <class F> auto Guarded(F handler) {
  return [handler](auto &&...args) mutable {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (...) {
      HandleCurrentException();
    }
  };
}
