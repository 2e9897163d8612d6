#include "core/processes/snapshot.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/text.hpp"

namespace halvern {

std::string_view status_text(char state) {
  switch (state) {
    case 'R': return "Runnable";
    case 'S': return "Sleeping";
    case 'D': return "UninterruptibleDiskSleep";
    case 'Z': return "Zombie";
    case 'T': return "Stopped";
    case 't': return "Tracing";
    case 'X':
    case 'x': return "Dead";
    case 'K': return "Wakekill";
    case 'W': return "Waking";
    case 'P': return "Parked";
    case 'I': return "Idle";
    default: return "Unknown";
  }
}

ProcessInfo build_process_info(const ProcessEntry& process, const UserNames& users, float cpu_count) {
  ProcessInfo info;
  info.pid = process.pid;
  info.parent_pid = process.parent;
  info.name = lossy_utf8(process.name);
  for (std::size_t i = 0; i < process.args.size(); ++i) {
    if (i > 0) info.command.push_back(' ');
    info.command += lossy_utf8(process.args[i]);
  }
  if (process.uid) {
    if (const auto found = users.find(*process.uid); found != users.end()) info.user = found->second;
  }
  float cpu = process.cpu_usage / cpu_count;
  if (cpu < 0.0f) cpu = 0.0f;
  if (cpu > 100.0f) cpu = 100.0f;  // also +infinity; NaN fails both tests and stays NaN
  info.cpu = cpu;
  info.memory_bytes = process.memory_bytes;
  info.status = status_text(process.state);
  return info;
}

ProcessSnapshot collect_process_snapshot(std::shared_ptr<MonitorHandle> handle) {
  // std::mutex is never poisoned: a holder that threw released it and left the state usable.
  std::lock_guard lock(handle->mutex);
  ProcessMonitor& monitor = handle->monitor;
  monitor.stats.refresh_cpu();
  monitor.stats.refresh_memory();
  monitor.stats.refresh_processes();

  UserNames names;
  for (const auto& account : monitor.users) names.insert_or_assign(account.uid, account.name);

  ProcessSnapshot snapshot;
  snapshot.processes.reserve(monitor.stats.processes().size());
  for (const auto& [pid, process] : monitor.stats.processes()) {
    if (process.thread || process.kernel_thread) continue;
    snapshot.processes.push_back(build_process_info(process, names, monitor.cpu_count));
  }
  snapshot.cpu_usage = monitor.stats.cpu_usage();
  snapshot.memory_total = monitor.stats.memory_total();
  const std::uint64_t available = monitor.stats.memory_available();
  snapshot.memory_used = snapshot.memory_total > available ? snapshot.memory_total - available : 0;
  snapshot.uptime_secs = monitor.stats.uptime_secs();
  snapshot.current_user = monitor.current_user;
  return snapshot;
}

Json float_to_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The JSON writer prints doubles: give it the double of the float's shortest decimal, so that
  // 0.1f goes out as 0.1 and not as 0.10000000149011612.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size() - 1, value);
  double wide = 0;
  std::from_chars(text.data(), written.ptr, wide);
  return wide;
}

// Members are appended in the wire's key order, without the lookup operator[] makes for each key.
// Room for all of them is made first: the ordered object copies its members when it grows (their
// keys are const), and the first member of a snapshot is the whole process list.
Json to_json(ProcessInfo info) {
  Json object(Json::value_t::object);
  auto& members = object.get_ref<Json::object_t&>();
  members.reserve(8);
  members.emplace_back("pid", info.pid);
  members.emplace_back("parentPid", info.parent_pid ? Json(*info.parent_pid) : Json(nullptr));
  members.emplace_back("name", std::move(info.name));
  members.emplace_back("command", std::move(info.command));
  members.emplace_back("user", std::move(info.user));
  members.emplace_back("cpu", float_to_json(info.cpu));
  members.emplace_back("memoryBytes", info.memory_bytes);
  members.emplace_back("status", std::move(info.status));
  return object;
}

Json to_json(ProcessSnapshot snapshot) {
  Json processes(Json::value_t::array);
  auto& list = processes.get_ref<Json::array_t&>();
  list.reserve(snapshot.processes.size());
  for (auto& info : snapshot.processes) list.push_back(to_json(std::move(info)));
  Json object(Json::value_t::object);
  auto& members = object.get_ref<Json::object_t&>();
  members.reserve(6);
  members.emplace_back("processes", std::move(processes));
  members.emplace_back("cpuUsage", float_to_json(snapshot.cpu_usage));
  members.emplace_back("memoryUsed", snapshot.memory_used);
  members.emplace_back("memoryTotal", snapshot.memory_total);
  members.emplace_back("uptimeSecs", snapshot.uptime_secs);
  members.emplace_back("currentUser", std::move(snapshot.current_user));
  return object;
}

}  // namespace halvern
