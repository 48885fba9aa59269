#pragma once
// Runs a piece of a test in a forked child process: for what must not touch
// the test process itself (a file size limit) or needs another user (root
// writes into any file and folder).

#include <functional>
#include <string>

// Runs body in a child process and returns what body returned, or
// "exception: " and its text. Failures of the child's set-up come back as
// text too, so that every outcome reaches the test.
std::string RunInChild(const std::function<std::string()> &body);

// The user and group "nobody" on Debian.
constexpr unsigned UnprivilegedId = 65534;

// As RunInChild, in a child that first gives root up for UnprivilegedId (an
// ordinary user stays who they are).
std::string RunUnprivileged(const std::function<std::string()> &body);

// Runs body in a child process traced from here and kills it (SIGKILL) at
// its stop-th system call boundary (the entry and the exit of each call
// count, from 1): every moment at which a kill can find a process that works
// through the system. The child first gives root up when `unprivileged`.
// True when the child was killed there; false when it ended before that
// boundary (body returned or threw).
bool RunKilledAtSystemCall(const std::function<void()> &body, int stop, bool unprivileged);
