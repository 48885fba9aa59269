/*
 * Runs a test body in a forked child, so that what it does to its process ends with it. RunInChild
 * brings the body's string back through a pipe, and RunUnprivileged wraps the same route around a
 * body that first sheds root. RunKilledAtSystemCall sends no text back: it steps the child through
 * its system calls with ptrace and kills it at a chosen one.
 */
#include "support/ChildProcess.h"

#include <exception>
#include <grp.h>
#include <csignal>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

std::string RunInChild(const std::function<std::string()> &body) {
  int channel[2];
  if (pipe(channel) != 0)
    return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception &error) {
      result = std::string("exception: ") + error.what();
    }
    const ssize_t written = write(channel[1], result.data(), result.size());
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  // While the parent holds a write end open, read never reports the end and the loop below would
  // hang.
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  // Waiting comes after draining: a result larger than the pipe holds blocks the child in write
  // until it is read.
  waitpid(child, &status, 0);
  return result;
}

namespace {

bool GiveUpRoot() {
  // The user goes last, since without root the groups could no longer be changed.
  return geteuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(UnprivilegedId) == 0 && setuid(UnprivilegedId) == 0);
}

} // namespace

std::string RunUnprivileged(const std::function<std::string()> &body) {
  return RunInChild([&]() -> std::string {
    if (!GiveUpRoot())
      return "cannot give up root";
    return body();
  });
}

bool RunKilledAtSystemCall(const std::function<void()> &body, int stop, bool unprivileged) {
  const pid_t child = fork();
  if (child == 0) {
    if ((unprivileged && !GiveUpRoot()) || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(1);
    raise(SIGSTOP); // until the parent traces the calls
    try {
      body();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
    return false;
  // TRACESYSGOOD adds 0x80 to the signal of system call stops, which tells them from a real
  // SIGTRAP.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int boundaries = 0, pass = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, pass);
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
      return false; // ended by itself
    pass = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status); // a signal of the child's own: delivered as it would be
      continue;
    }
    // With stop 3, the first call was entered (1) and left (2), and the kill lands on the second
    // call's entry. A stop below 1 never matches, so the child runs to its end.
    if (++boundaries == stop) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return true;
    }
  }
}
