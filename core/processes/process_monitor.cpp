/*
 * Builds the monitor's shared state: the accounts are read once, the current user is the first
 * account whose uid matches the real uid, and the monitor is wrapped in a shared handle whose
 * mutex guards it.
 */
#include "core/processes/process_monitor.hpp"

#include <unistd.h>

#include <memory>

#include "core/processes/cpu_count.hpp"

namespace halvern {

ProcessMonitor ProcessMonitor::create(const std::filesystem::path& passwd, const std::filesystem::path& proc_root) {
  ProcessMonitor monitor{ProcReader(proc_root), {}, {}, 1.0f};
  // cpu_count stays 1 when available_parallelism gives no value, so per-process shares are then
  // divided by one CPU.
  if (const auto cpus = available_parallelism()) monitor.cpu_count = static_cast<float>(*cpus);
  monitor.users = read_accounts(passwd);
  const std::uint32_t self = ::getuid();
  for (const auto& account : monitor.users) {
    if (account.uid == self) {
      monitor.current_user = account.name;
      break;
    }
  }
  return monitor;
}

std::shared_ptr<MonitorHandle> make_monitor_handle(ProcessMonitor monitor) {
  auto handle = std::make_shared<MonitorHandle>();
  handle->monitor = std::move(monitor);
  return handle;
}

}  // namespace halvern
