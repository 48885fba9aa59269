/*
 * Reads what a process has cost so far as text from /proc, afresh on each call and with no state
 * kept between calls. Processor time is picked by position from stat; the other figures share one
 * search for "name:" lines. Processor time and switches are running totals, so a cost over a
 * period is the difference of two calls.
 */
#include "bench/ProcessCost.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ProcPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

// The values of "name:" in a status file (one read of it), -1 for each
// name absent.
std::vector<long> StatusFields(const std::string &path, const std::vector<std::string> &names) {
  std::vector<long> values(names.size(), -1);
  std::ifstream file(path);
  std::string line;
  // The colon is part of the match, so "Pss" does not pick up "Pss_Anon:". A file that does not
  // open gives no lines and leaves every value at -1.
  while (std::getline(file, line))
    for (std::size_t i = 0; i < names.size(); ++i)
      if (line.compare(0, names[i].size() + 1, names[i] + ":") == 0)
        values[i] = std::stol(line.substr(names[i].size() + 1));
  return values;
}

long StatusField(const std::string &path, const std::string &name) { return StatusFields(path, {name})[0]; }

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
  // Both counts are in clock ticks: 250 + 50 at 100 ticks a second give 3.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ContextSwitches(pid_t pid) {
  long total = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator(ProcPath(pid) + "/task", error)) {
    const std::string status = task.path().string() + "/status";
    // A thread may end between the listing and this read; its -1 then counts as 0 instead of
    // lowering the total.
    total += std::max(0L, StatusField(status, "voluntary_ctxt_switches")) +
             std::max(0L, StatusField(status, "nonvoluntary_ctxt_switches"));
  }
  return total;
}

long StatusKb(pid_t pid, const char *field) { return StatusField(ProcPath(pid) + "/status", field); }

std::vector<long> SmapsRollupKb(pid_t pid, const std::vector<std::string> &fields) {
  return StatusFields(ProcPath(pid) + "/smaps_rollup", fields);
}
