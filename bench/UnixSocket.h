#pragma once
// A line-based request on a local socket, as mpv's control socket takes
// them: one JSON line out, answer lines back.

#include <string>

// Connects to the socket at `path` (waiting for it to appear), sends
// `line` and reads lines until the one that answers it (the one with an
// "error" member; event lines are skipped). True when that answer is
// "success"; false when it is not, or on no answer within `timeoutMs`.
bool SendLineAndAwaitAnswer(const std::string &path, const std::string &line, int timeoutMs = 5000);
// Waits until a server accepts connections on the socket at `path`.
bool WaitForSocket(const std::string &path, int timeoutMs);
