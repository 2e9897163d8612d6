#pragma once
// A lean reader of the process table under /proc, kept from one refresh to the next so that CPU
// figures are differences between two readings. Each pass reads only /proc/<pid>/stat of the
// processes it already knows; owner and command line are read when a process first appears.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvern {

// One process as the last refresh left it. Texts are the kernel's bytes, not checked as UTF-8.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent;  // none when the kernel gives 0
  std::string name;
  std::vector<std::string> args;
  std::optional<std::uint32_t> uid;  // the real uid
  float cpu_usage = 0;              // percent of one CPU over the last interval
  std::uint64_t memory_bytes = 0;   // resident
  char state = 0;                   // 0 when unknown
  bool kernel_thread = false;
  bool thread = false;  // a task of another process, not its main thread

  // Readings kept for the next pass.
  std::uint64_t cpu_ticks = 0;   // utime + stime
  std::uint64_t start_time = 0;  // tells a reused pid from the process that had it
  std::uint64_t pass = 0;        // the last pass that saw it
};

// Machine-wide CPU time in clock ticks, from the "cpu" line of /proc/stat.
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};

class ProcReader {
 public:
  explicit ProcReader(std::filesystem::path root = "/proc");

  // The machine's CPU times from /proc/stat.
  void refresh_cpu();
  // Total and available memory from /proc/meminfo.
  void refresh_memory();
  // The process table: new processes are added, known ones re-read, vanished ones dropped.
  void refresh_processes();

  // Percent of the machine busy between the last two CPU refreshes (the first one compares with
  // boot); 0 when no time passed.
  float cpu_usage() const { return cpu_usage_; }
  std::uint64_t memory_total() const { return memory_total_; }
  std::uint64_t memory_available() const { return memory_available_; }
  // Whole seconds since boot, read on each call; 0 when unreadable.
  std::uint64_t uptime_secs() const;
  // CPUs listed in /proc/stat: the unit of the per-process CPU share.
  unsigned cpu_lines() const { return cpu_lines_; }

  const std::unordered_map<std::uint32_t, ProcessEntry>& processes() const { return processes_; }

 private:
  std::string root_;
  long page_size_;
  CpuTimes cpu_;
  float cpu_usage_ = 0;
  unsigned cpu_lines_ = 1;
  std::uint64_t memory_total_ = 0;
  std::uint64_t memory_available_ = 0;
  std::uint64_t total_at_last_pass_ = 0;  // machine CPU total when the processes were last read
  std::uint64_t pass_ = 0;
  std::unordered_map<std::uint32_t, ProcessEntry> processes_;
};

}  // namespace halvern
