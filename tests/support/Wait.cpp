/*
 * Polls a condition about every 20 ms against a steady clock; the other waits are built on that
 * loop.
 */
#include "support/Wait.h"

#include <QCoreApplication>
#include <thread>

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout, bool processQtEvents) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition())
      return true;
    if (processQtEvents)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check counts a condition that came true during the final sleep.
  return condition();
}

void RunEventsFor(std::chrono::milliseconds duration) {
  WaitUntil([] { return false; }, duration, true);
}

bool WaitUntilSteady(const std::function<QRect()> &read, int reads, std::chrono::milliseconds timeout,
                     QRect &last, const std::function<bool(const QRect &)> &accept) {
  int unchanged = 0;
  return WaitUntil(
      [&] {
        const QRect now = read();
        // The caller's `last` counts as the previous reading. If it differs from the first one,
        // `reads` = 2 takes three equal readings.
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
        return unchanged >= reads && (!accept || accept(now));
      },
      timeout);
}
