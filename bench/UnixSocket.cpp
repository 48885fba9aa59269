/*
 * Talks to a server over a Unix socket, one line out and one answer back, within a time limit.
 * Connecting is retried until the deadline, and the same deadline then bounds the waits for the
 * answer. Waiting for a socket is the same connection made and closed at once, with nothing sent.
 */
#include "bench/UnixSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on each way out of a scope; -1 stands for none. A copy would close it
// twice.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0)
      close(FFd);
  }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

// Never below 0, because poll takes a negative timeout as waiting without end.
int MsLeft(Clock::time_point deadline) {
  return static_cast<int>(
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// A connected socket, or -1 when none could be made before the deadline
// (the server makes its socket a moment after it starts).
int Connect(const std::string &path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves room for the closing zero: with a 108-byte sun_path, 107 characters fit and 108 are
  // refused.
  if (path.size() >= sizeof address.sun_path)
    return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Tries at least once, even with a timeout of 0.
  do {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
      return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return -1;
}

} // namespace

bool SendLineAndAwaitAnswer(const std::string &path, const std::string &line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const TFd socket(Connect(path, deadline));
  if (socket.Get() < 0)
    return false;
  for (std::size_t sent = 0; sent < line.size();) {
    // May take just part of the line, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE that would end the bench.
    const ssize_t wrote = send(socket.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0)
      return false;
    sent += static_cast<std::size_t>(wrote);
  }
  std::string received;
  for (;;) {
    for (std::size_t end; (end = received.find('\n')) != std::string::npos; received.erase(0, end + 1)) {
      const std::string answer = received.substr(0, end);
      // Lines without "error" are passed over: {"event":"x"} is skipped, {"error":"success"}
      // returns true. An unfinished line stays in `received` for the next read.
      if (answer.find("\"error\"") != std::string::npos)
        return answer.find("\"success\"") != std::string::npos;
    }
    pollfd waiting{socket.Get(), POLLIN, 0};
    if (poll(&waiting, 1, MsLeft(deadline)) <= 0)
      return false;
    char buffer[4096];
    const ssize_t got = recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got <= 0)
      return false;
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WaitForSocket(const std::string &path, int timeoutMs) {
  const TFd socket(Connect(path, Clock::now() + std::chrono::milliseconds(timeoutMs)));
  return socket.Get() >= 0;
}
