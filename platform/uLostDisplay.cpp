#include "platform/uLostDisplay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Plain globals: Xlib's handler and exit()'s handlers take no context.
std::atomic<bool> Armed{false};
int ConnectionFd = -1;
pthread_t MainThread;
std::function<void()> LastWords; // used on the main thread only
std::once_flag Noticed;

// True when the server has closed the connection: the socket reads as ended
// (or failed) where a live one would have nothing or some bytes waiting.
bool ConnectionEnded(int fd) {
  if (fd < 0)
    return false;
  char byte = 0;
  const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void WriteToStandardError(const char *text) {
  size_t length = 0;
  while (text[length])
    ++length;
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0)
      return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

[[noreturn]] void EndForLostDisplay() {
  std::call_once(Noticed, [] {
    WriteToStandardError("pravon2: the connection to the X server was lost; the player ends.\n");
    // No teardown runs after this: Qt's and GStreamer's would meet the dead connection.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(LostDisplayDeadlineMs));
      _exit(1);
    }).detach();
  });
  if (pthread_equal(pthread_self(), MainThread)) {
    // The main thread is here once: whatever called it is abandoned.
    // They run on a thread of their own while this one waits: under exit()
    // the main thread's thread_local objects (the code-page converters the
    // settings use among them) are already gone.
    std::thread([] {
      try {
        if (LastWords)
          LastWords();
      } catch (...) {
        WriteToStandardError("pravon2: the settings could not be written.\n");
      }
    }).join();
    _exit(1);
  }
  // Another thread (a video sink's connection): the main thread notices the
  // loss on its own connection soon and ends the program.
  for (;;)
    pause();
}

int OnIOError(Display *) {
  if (Armed)
    EndForLostDisplay();
  // Outside the guarded span, as Xlib would have it.
  WriteToStandardError("pravon2: the connection to the X server was lost.\n");
  _exit(1);
}

void OnExit() {
  if (Armed && pthread_equal(pthread_self(), MainThread) && ConnectionEnded(ConnectionFd))
    EndForLostDisplay();
}

} // namespace

TLostDisplayGuard::TLostDisplayGuard(_XDisplay *display, std::function<void()> lastWords) {
  static bool exitHandlerAdded = false;
  if (!exitHandlerAdded)
    exitHandlerAdded = std::atexit(OnExit) == 0;
  ConnectionFd = display ? ConnectionNumber(display) : -1;
  MainThread = pthread_self();
  LastWords = std::move(lastWords);
  // A write to the dead server's socket raises SIGPIPE, which would end the
  // program before it has noticed the loss; the write fails instead.
  signal(SIGPIPE, SIG_IGN);
  // Replaces the toolkit's handler, which calls exit(): Xlib has one for the
  // whole process, for every connection.
  XSetIOErrorHandler(OnIOError);
  Armed = true;
}

TLostDisplayGuard::~TLostDisplayGuard() {
  Armed = false;
  LastWords = nullptr;
}
