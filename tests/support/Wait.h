#pragma once
// Waiting for outcomes: a condition polled until a deadline, and the event
// loop run for a while.

#include <chrono>
#include <functional>

// Waits until `condition` holds or `timeout` passes; true when it held. With
// processQtEvents, Qt's events run meanwhile (timers, queued calls, windows).
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
               bool processQtEvents = false);
// Lets Qt's event loop run for `duration`: only where a test must see that
// something does not happen within it.
void RunEventsFor(std::chrono::milliseconds duration);
