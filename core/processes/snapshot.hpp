#pragma once
// One look at the machine's processes, with CPU and memory totals and uptime.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "core/processes/process_monitor.hpp"

namespace halvern {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> parent_pid;
  std::string name;
  std::string command;
  std::string user;
  float cpu = 0;  // share of the CPUs available to the program, 0 to 100; NaN when unknown
  std::uint64_t memory_bytes = 0;
  std::string status;
};

struct ProcessSnapshot {
  std::vector<ProcessInfo> processes;
  float cpu_usage = 0;
  std::uint64_t memory_used = 0;
  std::uint64_t memory_total = 0;
  std::uint64_t uptime_secs = 0;
  std::string current_user;
};

using UserNames = std::unordered_map<std::uint32_t, std::string>;

// "Runnable", "Sleeping", ... for a state letter of /proc/<pid>/stat; "Unknown" for anything else.
std::string_view status_text(char state);

ProcessInfo build_process_info(const ProcessEntry& process, const UserNames& users, float cpu_count);

// Refreshes the monitor under its lock and lists the processes that are neither threads nor
// kernel threads. Blocks on /proc reads: run it on the blocking pool.
ProcessSnapshot collect_process_snapshot(std::shared_ptr<MonitorHandle> handle);

// A 32-bit float as the shortest decimal that reads back as the same value; null when not finite.
Json float_to_json(float value);

// By value: a snapshot handed over with std::move gives its texts to the JSON without copies.
Json to_json(ProcessInfo info);
Json to_json(ProcessSnapshot snapshot);

}  // namespace halvern
