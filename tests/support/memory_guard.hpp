#pragma once
// Watches the resident memory of this test process while a call runs. A read without end fills
// memory until the kernel's OOM killer picks some process of the machine, so when the growth
// passes the limit the guard reports it and ends the process at once.
//
//   MemoryGuard guard(64 << 20, "listing with a unit linked to /dev/zero");
//   ...the call...
//   EXPECT_LT(guard.peak_growth(), ...);

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace halvern {

class MemoryGuard {
 public:
  MemoryGuard(std::uint64_t limit_bytes, std::string what)
      : limit_(limit_bytes), what_(std::move(what)), start_(resident_bytes()), watcher_([this] { watch(); }) {}
  ~MemoryGuard() {
    stop_ = true;
    watcher_.join();
  }
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;

  // The largest growth seen so far, in bytes.
  std::uint64_t peak_growth() const { return peak_; }

  static std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  }

 private:
  void watch() {
    while (!stop_) {
      const std::uint64_t now = resident_bytes();
      const std::uint64_t growth = now > start_ ? now - start_ : 0;
      if (growth > peak_) peak_ = growth;
      if (growth > limit_) {
        std::fprintf(stderr, "FAILED: %s: resident memory grew by %llu MiB, past the limit of %llu MiB\n",
                     what_.c_str(), static_cast<unsigned long long>(growth >> 20),
                     static_cast<unsigned long long>(limit_ >> 20));
        std::fflush(stderr);
        std::_Exit(1);
      }
      ::usleep(2000);
    }
  }

  const std::uint64_t limit_;
  const std::string what_;
  const std::uint64_t start_;
  std::atomic<std::uint64_t> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace halvern
