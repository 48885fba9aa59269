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
  notifier->FOnIdle();
  notifier->FRunning = false;
  return G_SOURCE_REMOVE;
}
