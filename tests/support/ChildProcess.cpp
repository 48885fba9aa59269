#include "support/ChildProcess.h"

#include <exception>
#include <grp.h>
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
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

std::string RunUnprivileged(const std::function<std::string()> &body) {
  return RunInChild([&]() -> std::string {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(UnprivilegedId) != 0 || setuid(UnprivilegedId) != 0))
      return "cannot give up root";
    return body();
  });
}
