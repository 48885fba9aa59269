#pragma once
// What a running process costs, as the kernel counts it in /proc: processor
// time (user + system, all threads), context switches (all live threads) and
// resident memory.

#include <sys/types.h>

double CpuSeconds(pid_t pid);
// Voluntary and involuntary switches of every thread: each one is a wake-up
// or a preemption of the player.
long ContextSwitches(pid_t pid);
// A "Vm...:" line of /proc/PID/status in kB ("VmHWM", "VmRSS"); -1 when absent.
long StatusKb(pid_t pid, const char *field);
