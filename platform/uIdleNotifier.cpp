#include "platform/uIdleNotifier.h"

#include <glib.h>

TIdleNotifier::TIdleNotifier(std::function<void()> onIdle) : FOnIdle(std::move(onIdle)) {}

TIdleNotifier::~TIdleNotifier() {
  if (FSource)
    g_source_remove(FSource);
}

void TIdleNotifier::Arm() {
  // Events handled by the idle handler itself do not arm it again, so an idle
  // pass that changes nothing lets the thread sleep.
  if (FSource || FRunning)
    return;
  FSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &TIdleNotifier::Dispatch, this, nullptr);
}

int TIdleNotifier::Dispatch(void *self) {
  auto *notifier = static_cast<TIdleNotifier *>(self);
  notifier->FSource = 0;
  notifier->FRunning = true;
  try {
    notifier->FOnIdle();
  } catch (...) {
    // An error cannot unwind through GLib's C frames; the handler reports
    // its own errors (the program wraps it in its default error handler).
  }
  notifier->FRunning = false;
  return G_SOURCE_REMOVE;
}
