#include "bench/ProcessCost.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ProcPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

// The value of "name:" in a status file, or -1.
long StatusField(const std::string &path, const std::string &name) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0)
      return std::stol(line.substr(name.size() + 1));
  return -1;
}

} // namespace

double CpuSeconds(pid_t pid) {
  std::ifstream file(ProcPath(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces: fields count from its end.
  const auto close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) { // field 3 is the state
    if (index == 14)
      utime = std::stoull(field);
    else if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ContextSwitches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator(ProcPath(pid) + "/task", error)) {
    const std::string status = task.path().string() + "/status";
    total += std::max(0L, StatusField(status, "voluntary_ctxt_switches")) +
             std::max(0L, StatusField(status, "nonvoluntary_ctxt_switches"));
  }
  return total;
}

long StatusKb(pid_t pid, const char *field) { return StatusField(ProcPath(pid) + "/status", field); }
