/*
 * A throwaway directory laid out like /proc, for tests that hand its root to readers in place of
 * the live tree. The constructor makes a uniquely named temporary directory and seeds the
 * machine-wide stat, meminfo and uptime files; add then writes one pid directory per FakeProcess,
 * and the destructor removes the whole tree. Every file goes through write, so later calls simply
 * replace earlier content.
 */
#pragma once
// A proc tree written by the test, for what the live /proc cannot show on demand.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace halvern::testing {

// Defaults describe a sleeping process whose parent is pid 1; add copies each field into the stat
// and status files.
struct FakeProcess {
  std::uint32_t pid = 0;
  std::string name = "proc";
  char state = 'S';
  std::uint32_t parent = 1;
  std::uint32_t flags = 0x400000;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  std::uint64_t start_time = 100;
  std::uint64_t rss_pages = 0;
  std::uint32_t uid = 0;
  std::uint32_t tgid = 0;  // 0: the pid itself
  std::string cmdline;     // raw, NUL-separated as the kernel writes it
};

class FakeProc {
 public:
  FakeProc() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer
    // owned here.
    std::string pattern = (std::filesystem::temp_directory_path() / "fake-proc-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Seeds one cpu line and fixed memory and uptime figures, so a fresh tree already has every
    // machine-wide file.
    set_cpu(0, 0, 1);
    write("meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:   10000000 kB\n");
    write("uptime", "12345.67 99999.00\n");
  }
  ~FakeProc() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Creates missing parent directories, so "123/stat" works with no earlier call; binary and trunc
  // keep NUL bytes and replace old content whole.
  void write(const std::filesystem::path& relative, const std::string& content) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << content;
  }

  // The machine's "cpu" line: busy as user time, the rest idle, over `cpus` cpuN lines.
  void set_cpu(std::uint64_t busy, std::uint64_t idle, unsigned cpus) const {
    // Example: set_cpu(30, 70, 2) writes "cpu  30 0 0 70 0 0 0 0 0 0", then all-zero cpu0 and cpu1
    // lines.
    std::string text = "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
    for (unsigned i = 0; i < cpus; ++i) text += "cpu" + std::to_string(i) + " 0 0 0 0 0 0 0 0 0 0\n";
    text += "intr 1 2 3\nctxt 4\n";
    write("stat", text);
  }

  void add(const FakeProcess& p) const {
    const std::string dir = std::to_string(p.pid) + "/";
    // Fields follow the kernel's order: utime and stime land at fields 14 and 15, start_time at
    // 22, rss_pages at 24, and the name sits in parentheses.
    write(dir + "stat", std::to_string(p.pid) + " (" + p.name + ") " + std::string(1, p.state) + " " +
                            std::to_string(p.parent) + " 1 1 0 -1 " + std::to_string(p.flags) + " 5 0 0 0 " +
                            std::to_string(p.utime) + " " + std::to_string(p.stime) + " 0 0 20 0 1 0 " +
                            std::to_string(p.start_time) + " 1000000 " + std::to_string(p.rss_pages) +
                            " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
    const std::string id = std::to_string(p.uid);
    // The uid fills all four Uid columns; Tgid falls back to the pid when tgid is 0.
    write(dir + "status", "Name:\t" + p.name + "\nUmask:\t0022\nState:\t" + std::string(1, p.state) +
                              "\nTgid:\t" + std::to_string(p.tgid != 0 ? p.tgid : p.pid) + "\nPid:\t" +
                              std::to_string(p.pid) + "\nPPid:\t" + std::to_string(p.parent) + "\nUid:\t" + id +
                              "\t" + id + "\t" + id + "\t" + id + "\nGid:\t0\t0\t0\t0\n");
    write(dir + "cmdline", p.cmdline);
  }

  // Deleting the pid directory mimics a process that exits between two reads.
  void remove(std::uint32_t pid) const { std::filesystem::remove_all(root_ / std::to_string(pid)); }

 private:
  std::filesystem::path root_;
};

}  // namespace halvern::testing
