#pragma once
// What a running process costs, as the kernel counts it in /proc: processor
// time (user + system, all threads), context switches (all live threads),
// resident memory and its proportional share.

#include <string>
#include <sys/types.h>
#include <vector>

double CpuSeconds(pid_t pid);
// Voluntary and involuntary switches of every thread: each one is a wake-up
// or a preemption of the player.
long ContextSwitches(pid_t pid);
// A "Vm...:" line of /proc/PID/status in kB ("VmHWM", "VmRSS"); -1 when absent.
long StatusKb(pid_t pid, const char *field);
// A line of /proc/PID/smaps_rollup in kB ("Pss_Anon", "Pss_File",
// "Pss_Shmem"), read in one pass for all of `fields`; -1 for each absent one.
std::vector<long> SmapsRollupKb(pid_t pid, const std::vector<std::string> &fields);
