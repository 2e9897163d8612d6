/*
 * Checks process listing against the live machine: the JSON list_processes answers, one row per
 * thread group with the CPU of all its threads, and a zombie child. Snapshots come from a monitor
 * handle; the first from a new handle has no earlier sample, so every CPU share is 0, and a second
 * one from the same handle is compared after the busy child has run. Children are started through
 * the process helper or fork and always ended by Child.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "core/processes/list_processes.hpp"
#include "core/processes/snapshot.hpp"
#include "tests/processes/children.hpp"

namespace halvern {
namespace {

using testing::Child;
using testing::eventually;
using testing::state_of;

// Rows per pid: a thread listed as its own process adds a key, a repeated row raises a count.
std::map<std::uint32_t, int> count_by_pid(const ProcessSnapshot& snapshot) {
  std::map<std::uint32_t, int> counts;
  for (const auto& info : snapshot.processes) ++counts[info.pid];
  return counts;
}

// Points into snapshot.processes, so it stays valid only while that snapshot lives; null when the
// pid is absent.
const ProcessInfo* find(const ProcessSnapshot& snapshot, pid_t pid) {
  const auto found = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                                   [&](const ProcessInfo& info) { return info.pid == static_cast<std::uint32_t>(pid); });
  return found == snapshot.processes.end() ? nullptr : &*found;
}

TEST(LiveProcesses, ListProcessesAnswersTheFirstSnapshotWithZeroShares) {
  auto handle = make_monitor_handle(ProcessMonitor::create());
  Runtime runtime;
  // block_on waits on the main thread while list_processes runs, which is why this process is
  // expected to be Sleeping.
  const Result<JsonText> answer = block_on<Result<JsonText>>(runtime, [&] { return list_processes(runtime, handle); });
  ASSERT_TRUE(answer.ok()) << error_message(answer.error());
  const Json json = Json::parse(answer.value().text);

  // The comparison includes order, so the keys must come out in exactly this order.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"processes", "cpuUsage", "memoryUsed", "memoryTotal", "uptimeSecs",
                                            "currentUser"}));
  EXPECT_GT(json["memoryTotal"].get<std::uint64_t>(), json["memoryUsed"].get<std::uint64_t>());
  EXPECT_GT(json["uptimeSecs"].get<std::uint64_t>(), 0u);

  bool saw_self = false;
  for (const Json& process : json["processes"]) {
    // First snapshot of a new handle: there is no earlier sample, so every share is 0.
    EXPECT_EQ(process["cpu"], 0.0) << process.dump();
    const auto pid = process["pid"].get<std::uint32_t>();
    // Pid 1 has no parent, shown as null.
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

// The task ids of a live process, once it has `count` of them.
std::vector<std::uint32_t> wait_for_tasks(pid_t pid, std::size_t count) {
  std::vector<std::uint32_t> ids;
  // eventually polls up to 500 times 10 ms apart, then once more; ids is cleared each try so a
  // partial list is not kept.
  const bool ready = eventually([&] {
    ids.clear();
    std::error_code error;
    // The error_code form leaves the loop empty instead of throwing when the directory is missing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      ids.push_back(static_cast<std::uint32_t>(std::stoul(entry.path().filename().string())));
    }
    return ids.size() == count;
  });
  EXPECT_TRUE(ready) << "pid " << pid << " has " << ids.size() << " tasks";
  return ids;
}

// utime + stime of a live process, in clock ticks.
std::uint64_t cpu_ticks_of(pid_t pid) {
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  // Tokens start after ") ", at the state, which is numbered 3; fields 14 and 15, utime and stime,
  // are summed.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  std::uint64_t ticks = 0;
  for (int number = 3; fields >> field && number <= 15; ++number) {
    if (number >= 14) ticks += std::stoull(field);
  }
  return ticks;
}

TEST(LiveProcesses, MultiThreadedChildIsListedOnceWithAllItsThreadsCpu) {
  // Both keep their main thread asleep: only the other threads can use CPU time.
  Child busy(testing::spawn({HALVERN_PROCESS_HELPER, "threads", "2", "spin"}));
  // Each child has its main thread plus two others, hence three tasks below.
  Child idle(testing::spawn({HALVERN_PROCESS_HELPER, "threads", "2", "sleep"}));
  const auto busy_tasks = wait_for_tasks(busy.pid(), 3);
  const auto idle_tasks = wait_for_tasks(idle.pid(), 3);

  auto handle = make_monitor_handle(ProcessMonitor::create());
  // Baseline; the busy child's share here must be 0.
  const ProcessSnapshot first = collect_process_snapshot(handle);
  // However crowded the machine, wait until the busy child has had some CPU time.
  const std::uint64_t ticks_before = cpu_ticks_of(busy.pid());
  // At least 10 more ticks, so the interval up to the second snapshot holds measurable CPU time.
  ASSERT_TRUE(eventually([&] { return cpu_ticks_of(busy.pid()) >= ticks_before + 10; }));
  const ProcessSnapshot second = collect_process_snapshot(handle);

  for (const auto* snapshot : {&first, &second}) {
    const auto counts = count_by_pid(*snapshot);
    for (const auto& [leader, tasks] : {std::pair{busy.pid(), busy_tasks}, std::pair{idle.pid(), idle_tasks}}) {
      for (const std::uint32_t task : tasks) {
        // Only the leader's id may appear, once; the other thread ids must not appear at all.
        const int expected = task == static_cast<std::uint32_t>(leader) ? 1 : 0;
        EXPECT_EQ(counts.contains(task) ? counts.at(task) : 0, expected) << "task " << task;
      }
    }
  }
  EXPECT_EQ(find(first, busy.pid())->cpu, 0.0f);
  const ProcessInfo* spinning = find(second, busy.pid());
  const ProcessInfo* sleeping = find(second, idle.pid());
  ASSERT_NE(spinning, nullptr);
  ASSERT_NE(sleeping, nullptr);
  EXPECT_GT(spinning->cpu, 0.0f);
  // Two spinning threads must still give a share of at most 100.
  EXPECT_LE(spinning->cpu, 100.0f);
  // The idle child's threads only sleep, so its share stays 0.
  EXPECT_EQ(sleeping->cpu, 0.0f);
  EXPECT_GT(second.cpu_usage, 0.0f);
}

TEST(LiveProcesses, UnreapedChildShowsAsZombie) {
  Child child(::fork());
  // The child exits at once and stays unreaped until Child's destructor waits for it.
  if (child.pid() == 0) ::_exit(0);
  ASSERT_TRUE(eventually([&] { return state_of(child.pid()) == 'Z'; }));
  auto handle = make_monitor_handle(ProcessMonitor::create());
  const ProcessSnapshot snapshot = collect_process_snapshot(handle);
  const ProcessInfo* zombie = find(snapshot, child.pid());
  ASSERT_NE(zombie, nullptr);
  EXPECT_EQ(zombie->status, "Zombie");
  // A zombie shows no command and no memory, and its parent is this test process.
  EXPECT_EQ(zombie->command, "");
  EXPECT_EQ(zombie->memory_bytes, 0u);
  EXPECT_EQ(zombie->parent_pid, static_cast<std::uint32_t>(::getpid()));
}

}  // namespace
}  // namespace halvern
