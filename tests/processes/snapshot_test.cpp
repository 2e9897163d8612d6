/*
 * Tests process snapshots taken from a fake proc tree and a fake passwd file. Each case builds a
 * Fixture, adds fake processes, and collects snapshots through one monitor handle. Snapshots taken
 * in turn from the same handle share state: CPU shares are differences from the previous snapshot,
 * and a command line, once read, is kept for its pid. The last cases test build_process_info on
 * its own and the JSON form of a snapshot.
 */
#include <gtest/gtest.h>

// Fixture processes name only the fields a case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "core/processes/snapshot.hpp"
#include "tests/processes/fake_proc.hpp"
#include "tests/support/memory_guard.hpp"

namespace halvern {
namespace {

using testing::FakeProc;
using testing::FakeProcess;

// Owns the fake proc tree and one monitor handle. The handle carries readings from one call to the
// next, so a second snapshot from the same Fixture sees differences from the first.
struct Fixture {
  FakeProc proc;
  std::shared_ptr<MonitorHandle> handle;

  // cpu_count is set before the monitor is wrapped, and per-process shares are divided by it. The
  // passwd file names uid 0 root and uid 1000 ana; any other uid gets an empty user.
  explicit Fixture(float cpu_count = 1.0f) {
    proc.write("passwd", "root:x:0:0:root:/root:/bin/bash\nana:x:1000:1000::/home/ana:/bin/bash\n");
    auto monitor = ProcessMonitor::create(proc.root() / "passwd", proc.root());
    monitor.cpu_count = cpu_count;
    handle = make_monitor_handle(std::move(monitor));
  }

  // Collects one snapshot and keys its processes by pid, failing the case if a pid is listed
  // twice. When whole is given, the full snapshot with its totals is moved into it after the map
  // is built, so the map holds copies.
  std::map<std::uint32_t, ProcessInfo> snapshot_by_pid(ProcessSnapshot* whole = nullptr) const {
    ProcessSnapshot snapshot = collect_process_snapshot(handle);
    std::map<std::uint32_t, ProcessInfo> by_pid;
    for (auto& info : snapshot.processes) EXPECT_TRUE(by_pid.emplace(info.pid, info).second) << info.pid;
    if (whole != nullptr) *whole = std::move(snapshot);
    return by_pid;
  }
};

TEST(ProcessSnapshot, StatusTextForEveryStateLetter) {
  Fixture f;
  const std::map<char, std::string> expected = {
      {'R', "Runnable"}, {'S', "Sleeping"}, {'D', "UninterruptibleDiskSleep"},
      {'Z', "Zombie"},   {'T', "Stopped"},  {'t', "Tracing"},
      {'X', "Dead"},     {'x', "Dead"},     {'K', "Wakekill"},
      {'W', "Waking"},   {'P', "Parked"},   {'I', "Idle"},
      {'Q', "Unknown"},  {'?', "Unknown"},
  };
  // Pids start at 100 and rise by one per letter, so each of the 14 letters gets its own process;
  // letters records which letter went to which pid.
  std::uint32_t pid = 100;
  std::map<std::uint32_t, char> letters;
  for (const auto& [letter, text] : expected) {
    f.proc.add({.pid = pid, .state = letter});
    letters[pid++] = letter;
  }
  const auto listed = f.snapshot_by_pid();
  // Every letter, including the unknown 'Q' and '?', still gives a listed process.
  ASSERT_EQ(listed.size(), expected.size());
  for (const auto& [id, letter] : letters) EXPECT_EQ(listed.at(id).status, expected.at(letter)) << letter;
}

TEST(ProcessSnapshot, ListsProcessesOnlyNotKernelThreadsThreadsOrVanishedOnes) {
  Fixture f;
  f.proc.add({.pid = 1, .name = "init", .parent = 0, .cmdline = std::string("/sbin/init\0splash\0", 18)});
  f.proc.add({.pid = 2, .name = "kthreadd", .parent = 0, .flags = 0x208040});
  f.proc.add({.pid = 40, .name = "kworker/0:1-events", .parent = 2, .flags = 0x4208060});
  f.proc.add({.pid = 500, .name = "app", .rss_pages = 3, .uid = 1000, .cmdline = std::string("app\0--flag\0", 11)});
  f.proc.add({.pid = 501, .name = "app", .uid = 1000, .tgid = 500});  // a thread of 500
  f.proc.add({.pid = 600, .name = "daemon", .uid = 4242});            // an uid without account
  f.proc.write("700/.keep", "");  // listed, then gone before its stat could be read
  f.proc.write("self/stat", "");  // not a process directory

  ProcessSnapshot snapshot;
  const auto listed = f.snapshot_by_pid(&snapshot);
  // Only pids 1, 500 and 600 remain. 2 and 40 are the flagged kernel threads, 501 belongs to
  // thread group 500, 700 has no stat and self is not a pid.
  ASSERT_EQ(listed.size(), 3u);

  const ProcessInfo& init = listed.at(1);
  // A parent of 0 comes back as no parent at all.
  EXPECT_EQ(init.parent_pid, std::nullopt);
  EXPECT_EQ(init.name, "init");
  EXPECT_EQ(init.command, "/sbin/init splash");
  EXPECT_EQ(init.user, "root");

  const ProcessInfo& app = listed.at(500);
  EXPECT_EQ(app.parent_pid, 1u);
  EXPECT_EQ(app.command, "app --flag");
  EXPECT_EQ(app.user, "ana");
  // Resident pages times the system page size; with 4096-byte pages, 3 pages make 12288 bytes.
  EXPECT_EQ(app.memory_bytes, 3u * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));

  EXPECT_EQ(listed.at(600).user, "");
  EXPECT_EQ(listed.at(600).command, "");
  // The current user comes from the test process's own uid looked up in the fake passwd, so the
  // expected name depends on who runs the test.
  EXPECT_EQ(snapshot.current_user, getuid() == 0 ? "root" : getuid() == 1000 ? "ana" : "");
}

TEST(ProcessSnapshot, InvalidUtf8AndOddNamesComeBackAsText) {
  Fixture f;
  f.proc.add({.pid = 10, .name = "bad\xff" "name", .cmdline = std::string("a\xe2\x82\0b c\0\xc3\xa9\0", 10)});
  f.proc.add({.pid = 11, .name = "(x) y)", .cmdline = std::string("tool\0\0last\0", 11)});
  const auto listed = f.snapshot_by_pid();
  EXPECT_EQ(listed.at(10).name, "bad\xEF\xBF\xBDname");
  // The cut two-byte sequence becomes one replacement character, each NUL separator becomes a
  // blank, the valid two-byte character stays, and the final NUL adds no blank.
  EXPECT_EQ(listed.at(10).command, "a\xEF\xBF\xBD b c \xc3\xa9");
  // The name runs to the last ")"; an empty argument still takes its blanks.
  EXPECT_EQ(listed.at(11).name, "(x) y)");
  EXPECT_EQ(listed.at(11).command, "tool  last");
}

// Only a proc root that is not the kernel's can hold a file without end; its reading stops at a
// bound far above any real command line and gives no command.
TEST(ProcessSnapshot, CommandLineWithoutEndGivesNoCommand) {
  Fixture f;
  f.proc.add({.pid = 10, .name = "endless"});
  std::filesystem::remove(f.proc.root() / "10" / "cmdline");
  // Reading /dev/zero never reaches an end, so only the reader's bound stops it.
  std::filesystem::create_symlink("/dev/zero", f.proc.root() / "10" / "cmdline");
  std::map<std::uint32_t, ProcessInfo> listed;
  {
    // The guard spans only the snapshot call inside the braces, with a bound of 1 << 30 bytes.
    const MemoryGuard guard(std::uint64_t{1} << 30, "a snapshot with a command line read from /dev/zero");
    listed = f.snapshot_by_pid();
  }
  EXPECT_EQ(listed.at(10).name, "endless");
  EXPECT_EQ(listed.at(10).command, "");
}

TEST(ProcessSnapshot, CpuSharesAreDifferencesBetweenTwoSnapshots) {
  Fixture f(4.0f);
  // Sets 1000 busy and 3000 idle ticks on 4 CPUs.
  f.proc.set_cpu(1000, 3000, 4);
  f.proc.add({.pid = 10, .utime = 50, .stime = 50});
  f.proc.add({.pid = 11, .utime = 10});
  f.proc.add({.pid = 12});

  ProcessSnapshot first;
  // The first snapshot has no earlier reading, so every share is 0.
  for (const auto& [pid, info] : f.snapshot_by_pid(&first)) EXPECT_EQ(info.cpu, 0.0f) << pid;
  EXPECT_FLOAT_EQ(first.cpu_usage, 25.0f);  // since boot: 1000 busy of 4000

  // 400 ticks pass on 4 CPUs: 100 ticks of one CPU.
  f.proc.set_cpu(1300, 3100, 4);
  f.proc.add({.pid = 10, .utime = 200, .stime = 150});  // 250 ticks: 2.5 CPUs
  f.proc.add({.pid = 11, .utime = 610});                // 600 ticks: more than the 4 CPUs had
  f.proc.add({.pid = 13, .utime = 500});                // new: no earlier reading
  ProcessSnapshot second;
  const auto listed = f.snapshot_by_pid(&second);
  // Between the two snapshots, busy ticks rise by 300 and idle ticks by 100: 300 of 400 is 75.
  EXPECT_FLOAT_EQ(second.cpu_usage, 75.0f);
  // Pid 10 rises from 100 to 350 ticks. That is 250 ticks against 100 ticks of one CPU, or 250
  // percent, and divided by 4 CPUs it gives 62.5.
  EXPECT_FLOAT_EQ(listed.at(10).cpu, 62.5f);
  // 600 ticks give 600 percent, which divided by 4 is 150 and is capped at 100.
  EXPECT_FLOAT_EQ(listed.at(11).cpu, 100.0f);
  // Pid 12 has no new ticks, and pid 13 has no earlier reading.
  EXPECT_EQ(listed.at(12).cpu, 0.0f);
  EXPECT_EQ(listed.at(13).cpu, 0.0f);
}

TEST(ProcessSnapshot, TableFollowsProcessesThatEndStartAndReusePids) {
  Fixture f;
  f.proc.add({.pid = 10, .utime = 100, .start_time = 100, .uid = 0, .cmdline = std::string("old\0", 4)});
  f.proc.add({.pid = 11, .cmdline = ""});
  f.proc.add({.pid = 12, .cmdline = std::string("first\0", 6)});
  (void)f.snapshot_by_pid();

  f.proc.set_cpu(100, 0, 1);
  // A different start time marks this pid as a new process, so its user and command are read
  // again.
  f.proc.add({.pid = 10, .utime = 150, .start_time = 900, .uid = 1000, .cmdline = std::string("new\0", 4)});
  f.proc.add({.pid = 11, .cmdline = std::string("late\0", 5)});
  f.proc.add({.pid = 12, .name = "renamed", .utime = 30, .cmdline = std::string("second\0", 7)});
  f.proc.add({.pid = 14});
  f.proc.remove(13);
  const auto listed = f.snapshot_by_pid();
  // Another process under an old pid is read afresh and has no earlier CPU reading.
  EXPECT_EQ(listed.at(10).command, "new");
  EXPECT_EQ(listed.at(10).user, "ana");
  EXPECT_EQ(listed.at(10).cpu, 0.0f);
  // The command line is read until one is known, then kept; the counters and name every time.
  EXPECT_EQ(listed.at(11).command, "late");
  EXPECT_EQ(listed.at(12).command, "first");
  EXPECT_EQ(listed.at(12).name, "renamed");
  // Pid 12's 30 new ticks over the 100 elapsed ticks on one CPU give 30.
  EXPECT_FLOAT_EQ(listed.at(12).cpu, 30.0f);

  f.proc.remove(11);
  f.proc.remove(12);
  const auto later = f.snapshot_by_pid();
  EXPECT_EQ(later.count(11), 0u);
  EXPECT_EQ(later.count(12), 0u);
  // Only pids 10 and 14 remain.
  EXPECT_EQ(later.size(), 2u);
}

TEST(ProcessSnapshot, MemoryFromMeminfo) {
  struct Case {
    const char* meminfo;
    std::uint64_t total;
    std::uint64_t used;
  };
  // First case: the total is 16000000 kB × 1024 bytes. Used is (16000000 − 10000000) × 1024. In
  // the second case, available is 100 + 50 + 200 + 80 − 30 = 400 kB, and SwapCached is not
  // counted. In the third case, 10 − 500 is below zero and counts as none available, so used
  // equals the total. An empty file gives zeros.
  const Case cases[] = {
      {"MemTotal: 16000000 kB\nMemFree: 1 kB\nMemAvailable: 10000000 kB\n", 16384000000, 6144000000},
      // No MemAvailable: free + buffers + cached + reclaimable slab - shared.
      {"MemTotal:  1000 kB\nMemFree:  100 kB\nBuffers:  50 kB\nCached:  200 kB\nSwapCached: 999 kB\n"
       "Shmem:  30 kB\nSReclaimable:  80 kB\n",
       1024000, 1024000 - 400 * 1024},
      {"MemTotal: 1000 kB\nMemFree: 10 kB\nShmem: 500 kB\n", 1024000, 1024000},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.proc.write("meminfo", c.meminfo);
    ProcessSnapshot snapshot;
    (void)f.snapshot_by_pid(&snapshot);
    EXPECT_EQ(snapshot.memory_total, c.total) << c.meminfo;
    EXPECT_EQ(snapshot.memory_used, c.used) << c.meminfo;
    // 12345 is the uptime the fake tree provides in every case.
    EXPECT_EQ(snapshot.uptime_secs, 12345u);
  }
}

TEST(ProcessSnapshot, MissingProcGivesEmptyFigures) {
  FakeProc empty;
  // Neither the passwd file nor the proc root exists; the snapshot still comes back, with every
  // figure empty.
  auto handle = make_monitor_handle(ProcessMonitor::create(empty.root() / "no-passwd", empty.root() / "missing"));
  const ProcessSnapshot snapshot = collect_process_snapshot(handle);
  EXPECT_TRUE(snapshot.processes.empty());
  EXPECT_EQ(snapshot.cpu_usage, 0.0f);
  EXPECT_EQ(snapshot.memory_total, 0u);
  EXPECT_EQ(snapshot.uptime_secs, 0u);
  EXPECT_EQ(snapshot.current_user, "");
}

TEST(ProcessInfoBuild, CpuShareIsLimitedAndNaNStaysUnknown) {
  struct Case {
    float reading;
    float cpu_count;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Each reading is divided by the CPU count and held to 0..100. For example, 450 / 4 = 112.5
  // becomes 100, −3 becomes 0 and infinity becomes 100.
  const Case cases[] = {
      {250.0f, 4.0f, 62.5f}, {450.0f, 4.0f, 100.0f}, {250.0f, 1.0f, 100.0f},
      {-3.0f, 1.0f, 0.0f},   {inf, 1.0f, 100.0f},    {0.0f, 8.0f, 0.0f},
  };
  const UserNames names = {{7, "seven"}};
  for (const auto& c : cases) {
    ProcessEntry entry;
    entry.cpu_usage = c.reading;
    EXPECT_EQ(build_process_info(entry, names, c.cpu_count).cpu, c.expected) << c.reading << "/" << c.cpu_count;
  }
  ProcessEntry unknown;
  unknown.cpu_usage = std::numeric_limits<float>::quiet_NaN();
  unknown.uid = 7;
  // NaN passes through unclamped. A default entry's state gives "Unknown", and uid 7 is found in
  // names.
  const ProcessInfo info = build_process_info(unknown, names, 2.0f);
  EXPECT_TRUE(std::isnan(info.cpu));
  EXPECT_EQ(info.user, "seven");
  EXPECT_EQ(info.status, "Unknown");
  // An unknown share is written as JSON null rather than a number.
  EXPECT_EQ(to_json(info)["cpu"], nullptr);
}

TEST(ProcessSnapshotJson, KeysInOrderAndShortestFloats) {
  ProcessSnapshot snapshot;
  snapshot.processes.push_back({1, std::nullopt, "init", "/sbin/init", "root", 0.1f, 4096, "Sleeping"});
  snapshot.processes.push_back({42, 1, "a", "", "", 33.333332f, 0, "Zombie"});
  snapshot.cpu_usage = std::numeric_limits<float>::quiet_NaN();
  snapshot.memory_used = 6144000000;
  snapshot.memory_total = 16384000000;
  snapshot.uptime_secs = 7;
  snapshot.current_user = "root";
  // Keys follow the declared order in camelCase. A missing parent and a NaN cpuUsage are written
  // as null, and each float is written with the fewest digits that still give back the same float.
  EXPECT_EQ(to_json(snapshot).dump(),
            R"({"processes":[)"
            R"({"pid":1,"parentPid":null,"name":"init","command":"/sbin/init","user":"root","cpu":0.1,)"
            R"("memoryBytes":4096,"status":"Sleeping"},)"
            R"({"pid":42,"parentPid":1,"name":"a","command":"","user":"","cpu":33.333332,)"
            R"("memoryBytes":0,"status":"Zombie"}],)"
            R"("cpuUsage":null,"memoryUsed":6144000000,"memoryTotal":16384000000,"uptimeSecs":7,)"
            R"("currentUser":"root"})");
}

TEST(ProcessSnapshotJson, FloatsReadBackAsTheSame32BitValue) {
  for (const float value : {0.1f, 62.5f, 100.0f, 1e-5f, 3.4028235e38f, 0.30000001f, 12.345678f}) {
    const Json json = float_to_json(value);
    // The double held in the JSON narrows back to the exact float, and dumping then parsing keeps
    // the same double.
    EXPECT_EQ(static_cast<float>(json.get<double>()), value);
    EXPECT_EQ(Json::parse(json.dump()).get<double>(), json.get<double>());
  }
  EXPECT_EQ(float_to_json(0.1f).dump(), "0.1");
  // Infinity has no JSON number form and becomes null.
  EXPECT_EQ(float_to_json(std::numeric_limits<float>::infinity()), nullptr);
}

}  // namespace
}  // namespace halvern
