#pragma once
// The state the process snapshots share from one call to the next.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/processes/accounts.hpp"
#include "core/processes/proc_reader.hpp"

namespace halvern {

struct ProcessMonitor {
  ProcReader stats;
  std::vector<Account> users;
  std::string current_user;  // the first account of the real uid, or ""
  float cpu_count = 1.0f;    // CPUs available to this process

  // Reads the accounts once; nothing of /proc is read until the first snapshot.
  static ProcessMonitor create(const std::filesystem::path& passwd = "/etc/passwd",
                               const std::filesystem::path& proc_root = "/proc");
};

// The one lock over the monitor, shared by the application state and each snapshot.
struct MonitorHandle {
  std::mutex mutex;
  ProcessMonitor monitor;
};

std::shared_ptr<MonitorHandle> make_monitor_handle(ProcessMonitor monitor);

}  // namespace halvern
