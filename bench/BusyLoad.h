#pragma once
// The load of a busy desktop: one process per core that only spins, at the
// priority the suite runs at, from construction until destruction (each
// ended by its process id).

#include <sys/types.h>
#include <vector>

class TBusyLoad {
public:
  explicit TBusyLoad(int processes);
  ~TBusyLoad();
  TBusyLoad(const TBusyLoad &) = delete;
  TBusyLoad &operator=(const TBusyLoad &) = delete;

private:
  void End();
  std::vector<pid_t> FPids;
};
