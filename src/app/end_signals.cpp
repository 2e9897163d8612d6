#include "src/app/end_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace halvern {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one piece of state a signal handler can reach: the write end of the watch's pipe, or -1
// while no watch lives. The handler only writes the signal's number there; the main loop reads it.
std::atomic<int> wake_fd{-1};

extern "C" void on_end_signal(int signal) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int fd = wake_fd.load();
  if (fd >= 0) {
    // A full pipe already holds a signal for the loop to answer: nothing is lost by failing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved_errno;
}

}  // namespace

struct EndSignalWatch::Installed {
  int signal;
  struct sigaction before;
};

std::vector<int> answerable_end_signals() {
  std::vector<int> answerable;
  for (const int signal : kEndSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    answerable.push_back(signal);
  }
  return answerable;
}

EndSignalWatch::EndSignalWatch(std::vector<int> signals, std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
  if (signals.empty() || pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wake_fd.store(pipe_[1]);
  // Above the display's events: a close request that came with the signal waits for it.
  source_ = g_unix_fd_add_full(G_PRIORITY_HIGH, pipe_[0], G_IO_IN, dispatch, this, nullptr);

  struct sigaction action {};
  action.sa_handler = on_end_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : signals) {
    Installed entry{signal, {}};
    if (sigaction(signal, &action, &entry.before) == 0) installed_.push_back(entry);
  }
}

EndSignalWatch::~EndSignalWatch() {
  for (const Installed& entry : installed_) sigaction(entry.signal, &entry.before, nullptr);
  if (source_ != 0) g_source_remove(source_);
  wake_fd.store(-1);
  for (const int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

gboolean EndSignalWatch::dispatch(gint fd, GIOCondition, gpointer self) {
  // Drained whole: the first signal decides how the program ends, later ones change nothing.
  unsigned char numbers[16];
  int first = 0;
  while (::read(fd, numbers, sizeof numbers) > 0) {
    if (first == 0) first = numbers[0];
  }
  if (first != 0) static_cast<EndSignalWatch*>(self)->on_signal_(first);
  return G_SOURCE_CONTINUE;
}

void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  // Only a signal whose default is not to end the process gets here.
  std::_Exit(128 + signal);
}

}  // namespace halvern
