#pragma once
// Tells whether anybody opened a FIFO for reading while the watch stood. Opening a FIFO to read
// waits for a writer; the watch briefly plays that writer whenever a reader is there, so a
// reader caught in the act is let go (it then reads end of file) instead of hanging the test.
//
//   FifoWatch watch(path);
//   ...the call...
//   EXPECT_FALSE(watch.stop()) << "opened the FIFO";

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace halvern {

class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path_(std::move(path)), watcher_([this] { watch(); }) {}
  ~FifoWatch() { stop(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  // Ends the watch; true when a reader opened the FIFO.
  bool stop() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    return opened_;
  }

 private:
  void watch() {
    while (!done_) {
      // Succeeds only while someone has the FIFO open for reading.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        opened_ = true;
        ::close(fd);
      }
      ::usleep(1000);
    }
  }

  const std::string path_;
  std::atomic<bool> done_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};

}  // namespace halvern
