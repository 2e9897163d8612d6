#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "core/processes/list_processes.hpp"
#include "core/processes/snapshot.hpp"
#include "tests/processes/children.hpp"

namespace halvern {
namespace {

using testing::Child;
using testing::eventually;
using testing::state_of;

std::map<std::uint32_t, int> count_by_pid(const ProcessSnapshot& snapshot) {
  std::map<std::uint32_t, int> counts;
  for (const auto& info : snapshot.processes) ++counts[info.pid];
  return counts;
}

const ProcessInfo* find(const ProcessSnapshot& snapshot, pid_t pid) {
  const auto found = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                                   [&](const ProcessInfo& info) { return info.pid == static_cast<std::uint32_t>(pid); });
  return found == snapshot.processes.end() ? nullptr : &*found;
}

TEST(LiveProcesses, ListProcessesAnswersTheFirstSnapshotWithZeroShares) {
  auto handle = make_monitor_handle(ProcessMonitor::create());
  Runtime runtime;
  const Result<Json> answer = block_on<Result<Json>>(runtime, [&] { return list_processes(runtime, handle); });
  ASSERT_TRUE(answer.ok()) << error_message(answer.error());
  const Json& json = answer.value();

  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"processes", "cpuUsage", "memoryUsed", "memoryTotal", "uptimeSecs",
                                            "currentUser"}));
  EXPECT_GT(json["memoryTotal"].get<std::uint64_t>(), json["memoryUsed"].get<std::uint64_t>());
  EXPECT_GT(json["uptimeSecs"].get<std::uint64_t>(), 0u);

  bool saw_self = false;
  for (const Json& process : json["processes"]) {
    EXPECT_EQ(process["cpu"], 0.0) << process.dump();
    const auto pid = process["pid"].get<std::uint32_t>();
    if (pid == 1) {
      EXPECT_EQ(process["parentPid"], nullptr);
    }
    if (pid == static_cast<std::uint32_t>(::getpid())) {
      saw_self = true;
      EXPECT_EQ(process["user"], json["currentUser"]);
      EXPECT_EQ(process["parentPid"], ::getppid());
      EXPECT_EQ(process["status"], "Sleeping");  // the main thread waits in block_on meanwhile
      EXPECT_GT(process["memoryBytes"].get<std::uint64_t>(), 0u);
      EXPECT_NE(process["command"].get<std::string>().find("processes_live_test"), std::string::npos);
    }
  }
  EXPECT_TRUE(saw_self);
}

TEST(LiveProcesses, MultiThreadedChildIsListedOnceWithAllItsThreadsCpu) {
  Child child(testing::spawn({HALVERN_PROCESS_HELPER, "threads", "2", "spin"}));
  const std::string tasks = "/proc/" + std::to_string(child.pid()) + "/task";
  std::vector<std::uint32_t> task_ids;
  ASSERT_TRUE(eventually([&] {
    task_ids.clear();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
      task_ids.push_back(static_cast<std::uint32_t>(std::stoul(entry.path().filename().string())));
    }
    return task_ids.size() == 3;
  }));

  auto handle = make_monitor_handle(ProcessMonitor::create());
  const ProcessSnapshot first = collect_process_snapshot(handle);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ProcessSnapshot second = collect_process_snapshot(handle);

  for (const auto* snapshot : {&first, &second}) {
    const auto counts = count_by_pid(*snapshot);
    for (const std::uint32_t task : task_ids) {
      EXPECT_EQ(counts.contains(task) ? counts.at(task) : 0, task == static_cast<std::uint32_t>(child.pid()) ? 1 : 0)
          << "task " << task;
    }
  }
  const ProcessInfo* busy = find(second, child.pid());
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(find(first, child.pid())->cpu, 0.0f);
  // Two spinning threads: well above half of one CPU's share even on a crowded machine.
  const float one_cpu = 100.0f / handle->monitor.cpu_count;
  EXPECT_GT(busy->cpu, std::min(100.0f, one_cpu) * 0.5f);
  EXPECT_LE(busy->cpu, 100.0f);
  EXPECT_GT(second.cpu_usage, 0.0f);
}

TEST(LiveProcesses, UnreapedChildShowsAsZombie) {
  Child child(::fork());
  if (child.pid() == 0) ::_exit(0);
  ASSERT_TRUE(eventually([&] { return state_of(child.pid()) == 'Z'; }));
  auto handle = make_monitor_handle(ProcessMonitor::create());
  const ProcessSnapshot snapshot = collect_process_snapshot(handle);
  const ProcessInfo* zombie = find(snapshot, child.pid());
  ASSERT_NE(zombie, nullptr);
  EXPECT_EQ(zombie->status, "Zombie");
  EXPECT_EQ(zombie->command, "");
  EXPECT_EQ(zombie->memory_bytes, 0u);
  EXPECT_EQ(zombie->parent_pid, static_cast<std::uint32_t>(::getpid()));
}

}  // namespace
}  // namespace halvern
