#include "bench/BusyLoad.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TBusyLoad::TBusyLoad(int processes) {
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = fork();
    if (pid < 0) {
      End();
      throw std::runtime_error("cannot start a busy process");
    }
    if (pid == 0) {
      // The child touches nothing of the suite's (it only spins) and ends
      // by the signal its parent sends.
      volatile unsigned long spin = 0;
      for (;;)
        spin = spin + 1;
    }
    FPids.push_back(pid);
  }
}

TBusyLoad::~TBusyLoad() { End(); }

void TBusyLoad::End() {
  for (const pid_t pid : FPids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  FPids.clear();
}
