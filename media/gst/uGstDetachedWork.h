#pragma once
// Work on a thread nobody waits for: an open, a read or a connection that may
// never return costs a thread, never the caller. Each kind of work counts its
// threads until they have let go of all they held, so that tests can see the
// abandoned ones end.

#include <atomic>
#include <memory>
#include <system_error>

class TGstDetachedWork {
public:
  // Starts `work` on a new thread named `name` (a string literal: the
  // system's thread list shows it). Throws std::system_error when no thread
  // can be made; `work` has not run then.
  template <typename TWork> void Run(const char *name, TWork work) {
    auto start = std::make_unique<TStart<TWork>>(TStart<TWork>{FRunning, std::move(work)});
    ++FRunning;
    if (!StartThread(name, &TStart<TWork>::Main, start.get())) {
      --FRunning;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), name);
    }
    start.release(); // the thread's now
  }

  int Running() const { return FRunning.load(); }

private:
  template <typename TWork> struct TStart {
    std::atomic<int> &Running;
    TWork Work;
    static void *Main(void *data) {
      std::atomic<int> &running = static_cast<TStart *>(data)->Running;
      {
        const std::unique_ptr<TStart> mine(static_cast<TStart *>(data));
        mine->Work();
      } // all of it let go before the count says so
      --running;
      return nullptr;
    }
  };

  static bool StartThread(const char *name, void *(*main)(void *), void *data);

  std::atomic<int> FRunning{0};
};
