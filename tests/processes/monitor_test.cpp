/*
 * Tests for the account parser, ProcessMonitor::create reading an account file, the cgroup CPU
 * quota, the affinity-based CPU count and lossy UTF-8 conversion. Fake files live in FakeProc
 * directories whose paths are passed in place of the system ones; the accounts cases also check
 * that a device or FIFO given as the account list is neither read nor waited on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/processes/accounts.hpp"
#include "core/processes/cpu_count.hpp"
#include "core/processes/process_monitor.hpp"
#include "core/text.hpp"
#include "tests/processes/fake_proc.hpp"
#include "tests/support/fifo_watch.hpp"
#include "tests/support/memory_guard.hpp"

namespace halvern {
namespace {

using testing::FakeProc;

TEST(Accounts, OnlyQualifyingLinesMakeEntries) {
  struct Case {
    const char* line;
    bool kept;
  };
  // Examples: a leading '+' on the ids is accepted, 65534 is kept and 65536 dropped, a line with
  // only six fields is dropped while extra fields are fine, and a name that is not valid UTF-8 is
  // dropped; /bin/false and uucico entries are dropped, nologin ones kept.
  const Case cases[] = {
      {"alice:x:1000:1000:Alice:/home/alice:/bin/bash", true},
      {"plus:x:+1001:+1001::/home/plus:/bin/sh", true},
      {"gecos:x:1002:1002:a,b,c:/home/x:/usr/bin/zsh:extra", true},
      {"noshell:x:1003:1003::/home/x:", true},
      {"daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin", true},
      {"nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin", true},
      {"sys:x:3:3:sys:/dev:/bin/false", false},
      {"uucp:x:10:10:uucp:/var/spool/uucp:/usr/lib/uucp/uucico", false},
      {"big:x:65536:100::/home/big:/bin/bash", false},
      {"huge:x:4294967296:100::/home/huge:/bin/bash", false},
      {"minus:x:-5:100::/home/m:/bin/bash", false},
      {"plusonly:x:+:100::/home/p:/bin/bash", false},
      {"space:x: 5:100::/home/p:/bin/bash", false},
      {"badgid:x:1004:abc::/home/g:/bin/bash", false},
      {"short:x:1005:1005::/home/s", false},
      {"latin\xe9:x:1006:1006::/home/l:/bin/bash", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto accounts = parse_accounts(c.line);
    EXPECT_EQ(accounts.size(), c.kept ? 1u : 0u) << c.line;
  }
  // "+1001" parses to uid 1001.
  EXPECT_EQ(parse_accounts("plus:x:+1001:+1001::/h:/bin/sh").at(0), (Account{"plus", 1001}));
}

TEST(Accounts, FirstLineOfANameWinsAndLineEndsAreDropped) {
  // The /bin/false line is skipped, so the name stays free for the next one; "\r\n" is stripped;
  // the third dup line loses because the name is taken, and two names may share a uid.
  const auto accounts = parse_accounts(
      "dup:x:1:1::/:/bin/false\n"        // skipped, so the name is still free
      "dup:x:2000:2000::/:/bin/bash\r\n"  // the first entry of the name
      "dup:x:3000:3000::/:/bin/bash\n"
      "other:x:2000:2000::/:/bin/sh");
  EXPECT_EQ(accounts, (std::vector<Account>{{"dup", 2000}, {"other", 2000}}));
}

TEST(ProcessMonitorCreate, CurrentUserIsTheFirstAccountOfTheRealUid) {
  FakeProc dir;
  const std::string uid = std::to_string(::getuid());
  // The ghost line uses /bin/false and is skipped, so "first" is the current user and two accounts
  // remain.
  dir.write("passwd", "ghost:x:" + uid + ":0::/:/bin/false\nfirst:x:" + uid + ":0::/:/bin/sh\nsecond:x:" + uid +
                          ":0::/:/bin/sh\n");
  const auto monitor = ProcessMonitor::create(dir.root() / "passwd", dir.root());
  EXPECT_EQ(monitor.current_user, "first");
  EXPECT_EQ(monitor.users.size(), 2u);
  EXPECT_GE(monitor.cpu_count, 1.0f);

  dir.write("others", "someone:x:" + std::to_string(::getuid() + 1) + ":0::/:/bin/sh\n");
  // No account with the real uid gives an empty name; a missing file or a directory gives no
  // accounts.
  EXPECT_EQ(ProcessMonitor::create(dir.root() / "others", dir.root()).current_user, "");
  const auto missing = ProcessMonitor::create(dir.root() / "missing", dir.root());
  EXPECT_TRUE(missing.users.empty());
  EXPECT_EQ(missing.current_user, "");
  EXPECT_TRUE(ProcessMonitor::create(dir.root(), dir.root()).users.empty());  // a directory
}

// On an odd machine the account list may lead to a device without end or to a FIFO: neither
// is read, and neither holds the monitor up.
TEST(ProcessMonitorCreate, AccountListThatIsNotARegularFileGivesNoAccounts) {
  FakeProc dir;
  std::filesystem::create_symlink("/dev/zero", dir.root() / "zero");
  {
    // Sets a 256 MiB bound (256 << 20 bytes) for this block, labelled for its report.
    const MemoryGuard guard(std::uint64_t{256} << 20, "accounts read from a link to /dev/zero");
    EXPECT_TRUE(ProcessMonitor::create(dir.root() / "zero", dir.root()).users.empty());
  }
  const auto fifo = dir.root() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer comes, so stop() must report that it was
  // never opened.
  FifoWatch watch(fifo.string());
  EXPECT_TRUE(ProcessMonitor::create(fifo, dir.root()).users.empty());
  EXPECT_FALSE(watch.stop()) << "the FIFO was opened to read accounts from it";
}

TEST(CpuQuota, TightestQuotaOfTheGroupAndItsParents) {
  struct Case {
    const char* name;
    std::string cgroup;
    std::string mountinfo;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::uint64_t> expected;
  };
  // One cgroup2 mount, and v1 mounts for cpu,cpuacct and for cpuset.
  const std::string v2_mount = "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
  const std::string v1_mount =
      "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "33 31 0:30 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
  // Quota over period, rounded down with 1 as the least: 250000/100000 gives 2, a parent's 300000
  // binds under a child's max to give 3, 50000/100000 gives 1. A mount rooted at /ns maps
  // /ns/inner to sys/fs/cgroup/inner, so 400000 gives 4; v1's 150000/50000 gives 3, and -1 means
  // no limit.
  const Case cases[] = {
      {"v2 own quota", "0::/app.slice/x.service\n", v2_mount,
       {{"sys/fs/cgroup/app.slice/x.service/cpu.max", "250000 100000\n"},
        {"sys/fs/cgroup/app.slice/cpu.max", "max 100000\n"}},
       2},
      {"v2 parent binds", "0::/app.slice/x.service\n", v2_mount,
       {{"sys/fs/cgroup/app.slice/x.service/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/app.slice/cpu.max", "300000 100000\n"}},
       3},
      {"v2 below one cpu", "0::/a\n", v2_mount, {{"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}}, 1},
      {"v2 no quota", "0::/a\n", v2_mount, {{"sys/fs/cgroup/a/cpu.max", "max 100000\n"}}, std::nullopt},
      {"v2 group under the mount's root", "0::/ns/inner\n",
       "30 1 0:26 /ns /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", {{"sys/fs/cgroup/inner/cpu.max", "400000 100000"}},
       4},
      {"v1 quota", "4:cpu,cpuacct:/docker/abc\n2:cpuset:/\n", v1_mount,
       {{"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "50000\n"}},
       3},
      {"v1 unlimited", "4:cpu,cpuacct:/\n", v1_mount,
       {{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"no cpu controller mounted", "4:cpu:/\n", "31 1 0:2 / /sys rw - sysfs sysfs rw\n", {}, std::nullopt},
      {"garbage", "nonsense\n", "nonsense\n", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeProc dir;
    dir.write("self/cgroup", c.cgroup);
    dir.write("self/mountinfo", c.mountinfo);
    // The cgroup files sit under "root/", the second argument, while cgroup and mountinfo sit
    // under "self/".
    for (const auto& [path, content] : c.files) dir.write("root/" + path, content);
    EXPECT_EQ(cgroup_cpu_quota(dir.root() / "self", dir.root() / "root"), c.expected) << c.name;
  }
  FakeProc nothing;
  // Neither cgroup nor mountinfo exists here, so there is no quota.
  EXPECT_EQ(cgroup_cpu_quota(nothing.root() / "self", nothing.root()), std::nullopt);
}

TEST(CpuQuota, LiveFigureIsAtMostTheAffinityCount) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const auto cpus = available_parallelism();
  ASSERT_TRUE(cpus.has_value());
  EXPECT_GE(*cpus, 1u);
  // The figure lies between 1 and the number of CPUs in this thread's affinity set.
  EXPECT_LE(*cpus, static_cast<std::uint64_t>(CPU_COUNT(&set)));
}

TEST(LossyUtf8, InvalidSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // An overlong, surrogate or out-of-range sequence gets one replacement per byte, while a
  // truncated but valid prefix gets a single one.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a" + r + "b"},
      {"\xe2\x82", r},                       // truncated: one replacement for the whole prefix
      {"\xe2\x82" "x", r + "x"},
      {"\xc0\xaf", r + r},                   // overlong
      {"\xed\xa0\x80", r + r + r},           // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    // Input counts as valid exactly when lossy_utf8 leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

}  // namespace
}  // namespace halvern
