#pragma once
// The application-events component: calls OnIdle each time the user-interface
// thread's event queue has become empty, in the main loop and in modal loops.
// Qt's own dialogs (file and folder dialogs, message boxes) run on the same
// loop, so the display also stays current while they are open.
// Every event the application handles arms it again; an idle pass that
// changes nothing lets the thread sleep until the next event.

#include <QObject>
#include <functional>
#include <memory>

class TIdleNotifier;

class TApplicationEvents : public QObject {
public:
  explicit TApplicationEvents(std::function<void()> onIdle, QObject *owner = nullptr);
  ~TApplicationEvents() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Arm();

  std::function<void()> FOnIdle;
  // On Qt's GLib event loop: an idle source, dispatched only when no other
  // source is ready. On any other loop: the loop's signal that it is about to
  // wait, which it sends only with nothing left to do.
  std::unique_ptr<TIdleNotifier> FIdle;
  bool FArmed = false;
};
