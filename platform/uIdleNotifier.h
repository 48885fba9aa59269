#pragma once
// Calls a handler each time the user-interface thread's event queue has become
// empty: a GLib idle source on the main context that Qt's event loop runs (the
// main loop and every modal loop alike), armed again by each event handled.

#include <functional>

class TIdleNotifier {
public:
  explicit TIdleNotifier(std::function<void()> onIdle);
  ~TIdleNotifier();
  TIdleNotifier(const TIdleNotifier &) = delete;
  TIdleNotifier &operator=(const TIdleNotifier &) = delete;

  // Asks for one call once the queue is empty; cheap when already armed.
  void Arm();

private:
  static int Dispatch(void *self);
  std::function<void()> FOnIdle;
  unsigned FSource = 0;
  bool FRunning = false;
};
