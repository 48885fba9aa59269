/*
 * Gives up root for good, user last: the group calls need root.
 */
#include "support/Unprivileged.h"

#include <grp.h>
#include <unistd.h>

bool BecomeUnprivileged() {
  if (geteuid() != 0)
    return true;
  return setgroups(0, nullptr) == 0 && setgid(UnprivilegedId) == 0 && setuid(UnprivilegedId) == 0;
}
