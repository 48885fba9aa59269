#pragma once
// Running as an ordinary user. A test run as root cannot see what a user is
// denied (root passes every permission check), so it hands such work to the
// user "nobody"; a test run as an ordinary user is that user already.

#include <sys/types.h>

// The user and group "nobody" on Debian.
constexpr uid_t UnprivilegedId = 65534;

// In a child process before it runs the program: becomes "nobody" when
// running as root, and does nothing otherwise. False when the change failed.
bool BecomeUnprivileged();
