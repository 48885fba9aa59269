#pragma once
// Waiting for outcomes: a condition polled until a deadline, and the event
// loop run for a while.

#include <chrono>
#include <functional>

#include <QRect>

// Waits until `condition` holds or `timeout` passes; true when it held. With
// processQtEvents, Qt's events run meanwhile (timers, queued calls, windows).
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
               bool processQtEvents = false);
// Lets Qt's event loop run for `duration`: only where a test must see that
// something does not happen within it.
void RunEventsFor(std::chrono::milliseconds duration);
// Polls `read` until the rectangle it gives has stayed the same for `reads`
// polls in a row (20 ms apart) and `accept` holds for it; `last` is the last
// rectangle read. For bounds a window manager or a toolkit changes in steps.
bool WaitUntilSteady(const std::function<QRect()> &read, int reads, std::chrono::milliseconds timeout,
                     QRect &last, const std::function<bool(const QRect &)> &accept = {});
