#include "platform/uThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

void LowerCallingThreadPriority() {
  // On Linux the nice value belongs to each thread: `who` names one thread.
  constexpr int Lowest = 19;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Lowest);
}
