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
