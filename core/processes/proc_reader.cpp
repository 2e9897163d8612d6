#include "core/processes/proc_reader.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace halvern {
namespace {

// PF_KTHREAD in the flags of /proc/<pid>/stat.
constexpr std::uint32_t kKernelThreadFlag = 0x00200000;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// One read of a small file into `buffer`: the kernel produces these files whole on the first
// read, and they fit. The text seen, empty when the file cannot be read.
std::string_view read_small(int dir, const char* path, std::span<char> buffer) {
  const Fd file(::openat(dir, path, O_RDONLY | O_CLOEXEC));
  if (!file) return {};
  const ssize_t length = ::read(file.get(), buffer.data(), buffer.size());
  if (length <= 0) return {};
  return {buffer.data(), static_cast<std::size_t>(length)};
}

// The kernel keeps a process's arguments and environment within 6 MiB, and /proc/stat is a few
// hundred kilobytes on the largest machines.
constexpr std::size_t kMaxWholeFile = 64 << 20;

// A whole file of a length not known in advance; empty when it cannot be read or runs past the
// bound (only a proc root that is not the kernel's can hold such a file).
std::string read_whole(int dir, const char* path) {
  std::string content;
  const Fd file(::openat(dir, path, O_RDONLY | O_CLOEXEC));
  if (!file) return content;
  std::array<char, 4096> chunk;
  while (true) {
    const ssize_t length = ::read(file.get(), chunk.data(), chunk.size());
    if (length <= 0) return content;
    if (static_cast<std::size_t>(length) > kMaxWholeFile - content.size()) return {};
    content.append(chunk.data(), static_cast<std::size_t>(length));
  }
}

// Hand-written decimal parsing: these run for every field of every process on every pass.
std::uint64_t parse_unsigned(std::string_view& text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++i;
  }
  text.remove_prefix(i);
  return value;
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The blank-separated fields after the command name, walked by their number in proc(5).
class StatFields {
 public:
  explicit StatFields(std::string_view rest) : rest_(rest) {}

  void skip(int count) {
    for (int i = 0; i < count; ++i) {
      const std::size_t blank = rest_.find(' ');
      rest_.remove_prefix(blank == std::string_view::npos ? rest_.size() : blank + 1);
    }
  }
  std::string_view word() {
    const std::size_t blank = rest_.find(' ');
    const std::string_view word = rest_.substr(0, blank);
    rest_.remove_prefix(blank == std::string_view::npos ? rest_.size() : blank + 1);
    return word;
  }
  // Negative values (none of the fields read here should have one) count as 0.
  std::uint64_t number() {
    std::string_view field = word();
    if (field.starts_with('-')) return 0;
    return parse_unsigned(field);
  }

 private:
  std::string_view rest_;
};

struct StatLine {
  std::string_view name;
  char state = 0;
  std::uint32_t parent = 0;
  std::uint32_t flags = 0;
  std::uint64_t ticks = 0;
  std::uint64_t start_time = 0;
  std::uint64_t rss_pages = 0;
};

std::optional<StatLine> parse_stat(std::string_view text) {
  // The name may hold blanks and parentheses: it runs to the last ")".
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  StatLine line;
  line.name = text.substr(open + 1, close - open - 1);
  std::string_view rest = text.substr(close + 1);
  if (!rest.starts_with(' ')) return std::nullopt;
  StatFields fields(rest.substr(1));
  const std::string_view state = fields.word();  // 3
  line.state = state.size() == 1 ? state.front() : 0;
  line.parent = static_cast<std::uint32_t>(fields.number());  // 4
  fields.skip(4);                                             // 5-8: pgrp session tty_nr tpgid
  line.flags = static_cast<std::uint32_t>(fields.number());   // 9
  fields.skip(4);                                             // 10-13: fault counters
  line.ticks = fields.number();                               // 14 utime
  line.ticks += fields.number();                              // 15 stime
  fields.skip(6);                                             // 16-21
  line.start_time = fields.number();                          // 22
  fields.skip(1);                                             // 23 vsize
  line.rss_pages = fields.number();                           // 24
  return line;
}

// "Key:<blanks>value" lines, as /proc/<pid>/status and /proc/meminfo write them.
std::optional<std::uint64_t> keyed_number(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (true) {
    at = text.find(key, at);
    if (at == std::string_view::npos) return std::nullopt;
    const bool line_start = at == 0 || text[at - 1] == '\n';
    if (line_start && text.size() > at + key.size() && text[at + key.size()] == ':') break;
    at += key.size();
  }
  std::string_view rest = text.substr(at + key.size() + 1);
  skip_blanks(rest);
  if (rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
  return parse_unsigned(rest);
}

std::vector<std::string> split_command_line(std::string_view bytes) {
  std::vector<std::string> args;
  if (bytes.empty()) return args;
  if (bytes.back() == '\0') bytes.remove_suffix(1);
  while (true) {
    const std::size_t nul = bytes.find('\0');
    args.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) return args;
    bytes.remove_prefix(nul + 1);
  }
}

// "<pid>/<file>" for reads relative to the /proc directory.
struct PidPath {
  std::array<char, 32> text{};
  PidPath(std::uint32_t pid, std::string_view file) {
    auto [end, error] = std::to_chars(text.data(), text.data() + 12, pid);
    *end++ = '/';
    std::memcpy(end, file.data(), file.size());
    end[file.size()] = '\0';
  }
  const char* c_str() const { return text.data(); }
};

// One CPU's worth of clock ticks between two passes, and the ceiling of a share in percent.
struct CpuInterval {
  double ticks;
  double ceiling;
  CpuInterval(std::uint64_t machine_ticks, unsigned cpus)
      : ticks(static_cast<double>(machine_ticks) / cpus), ceiling(100.0 * cpus) {}
  float share(std::uint64_t used) const {
    return ticks > 0 ? static_cast<float>(std::min(static_cast<double>(used) * 100.0 / ticks, ceiling)) : 0.0f;
  }
};

void apply_stat(ProcessEntry& entry, const StatLine& line, std::uint64_t page_size) {
  entry.name.assign(line.name);
  entry.state = line.state;
  entry.parent = line.parent == 0 ? std::nullopt : std::optional<std::uint32_t>(line.parent);
  entry.kernel_thread = (line.flags & kKernelThreadFlag) != 0;
  entry.memory_bytes = line.rss_pages * page_size;
  entry.cpu_ticks = line.ticks;
}

// Owner (and whether it is a thread, from Tgid) and command line, each read until known.
void read_identity(ProcessEntry& entry, int dir, const char* status, const char* cmdline) {
  if (!entry.uid) {
    std::array<char, 4096> buffer;
    const std::string_view text = read_small(dir, status, buffer);
    if (const auto uid = keyed_number(text, "Uid")) entry.uid = static_cast<std::uint32_t>(*uid);
    if (const auto tgid = keyed_number(text, "Tgid")) entry.thread = *tgid != entry.pid;
  }
  if (entry.args.empty()) entry.args = split_command_line(read_whole(dir, cmdline));
}

// A process seen for the first time. A directory handle keeps its reads on that one process,
// even if it ends and its pid is reused meanwhile. Kernel threads cost no further reads.
std::optional<ProcessEntry> read_new(int proc, std::uint32_t pid, const char* name, std::uint64_t page_size) {
  const Fd dir(::openat(proc, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::nullopt;
  std::array<char, 1024> buffer;
  const auto line = parse_stat(read_small(dir.get(), "stat", buffer));
  if (!line) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.start_time = line->start_time;
  apply_stat(entry, *line, page_size);
  if (!entry.kernel_thread) read_identity(entry, dir.get(), "status", "cmdline");
  return entry;
}

enum class Seen { Same, Gone, Reused };

// A known process: only its stat, read relative to /proc (a directory handle per process on
// every pass costs about 70% more).
Seen refresh_known(int proc, ProcessEntry& entry, const CpuInterval& interval, std::uint64_t page_size) {
  std::array<char, 1024> buffer;
  const auto line = parse_stat(read_small(proc, PidPath(entry.pid, "stat").c_str(), buffer));
  if (!line) return Seen::Gone;
  if (line->start_time != entry.start_time) return Seen::Reused;
  entry.cpu_usage = interval.share(line->ticks > entry.cpu_ticks ? line->ticks - entry.cpu_ticks : 0);
  apply_stat(entry, *line, page_size);
  if (!entry.kernel_thread && (!entry.uid || entry.args.empty())) {
    read_identity(entry, proc, PidPath(entry.pid, "status").c_str(), PidPath(entry.pid, "cmdline").c_str());
  }
  return Seen::Same;
}

}  // namespace

ProcReader::ProcReader(std::filesystem::path root) : root_(root.string()), page_size_(::sysconf(_SC_PAGESIZE)) {
  if (page_size_ <= 0) page_size_ = 4096;
}

void ProcReader::refresh_cpu() {
  const Fd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string text = dir ? read_whole(dir.get(), "stat") : std::string();
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (!line.starts_with("cpu ")) return;
  line.remove_prefix(4);
  std::array<std::uint64_t, 8> times{};  // user nice system idle iowait irq softirq steal
  for (auto& value : times) {
    skip_blanks(line);
    value = parse_unsigned(line);
  }
  // guest time is already part of user and nice.
  const CpuTimes now{times[0] + times[1] + times[2] + times[5] + times[6] + times[7],
                     times[0] + times[1] + times[2] + times[3] + times[4] + times[5] + times[6] + times[7]};
  const std::uint64_t total = now.total > cpu_.total ? now.total - cpu_.total : 0;
  const std::uint64_t busy = now.busy > cpu_.busy ? now.busy - cpu_.busy : 0;
  cpu_usage_ = total == 0 ? 0.0f : std::min(100.0f, static_cast<float>(busy) * 100.0f / static_cast<float>(total));
  cpu_ = now;

  unsigned lines = 0;
  std::string_view rest(text);
  while (true) {
    const std::size_t at = rest.find("\ncpu");
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 4);
    if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') ++lines;
  }
  cpu_lines_ = std::max(1u, lines);
}

void ProcReader::refresh_memory() {
  const Fd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::array<char, 8192> buffer;
  const std::string_view text = dir ? read_small(dir.get(), "meminfo", buffer) : std::string_view();
  const auto kib = [&](std::string_view key) { return keyed_number(text, key).value_or(0) * 1024; };
  memory_total_ = kib("MemTotal");
  if (keyed_number(text, "MemAvailable")) {
    memory_available_ = kib("MemAvailable");
    return;
  }
  // Kernels before 3.14 have no MemAvailable: estimate it the way free(1) did.
  const std::uint64_t reclaimable = kib("MemFree") + kib("Buffers") + kib("Cached") + kib("SReclaimable");
  const std::uint64_t shared = kib("Shmem");
  memory_available_ = reclaimable > shared ? reclaimable - shared : 0;
}

std::uint64_t ProcReader::uptime_secs() const {
  const Fd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::array<char, 128> buffer;
  std::string_view text = dir ? read_small(dir.get(), "uptime", buffer) : std::string_view();
  return parse_unsigned(text);
}

void ProcReader::refresh_processes() {
  ++pass_;
  const CpuInterval interval{cpu_.total > total_at_last_pass_ ? cpu_.total - total_at_last_pass_ : 0, cpu_lines_};
  total_at_last_pass_ = cpu_.total;
  const auto page_size = static_cast<std::uint64_t>(page_size_);

  const Fd proc(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc) {
    processes_.clear();
    return;
  }
  std::array<char, 32768> entries;
  while (true) {
    const ssize_t length = ::getdents64(proc.get(), entries.data(), entries.size());
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      dirent64 record;
      std::memcpy(&record, entries.data() + offset, offsetof(dirent64, d_name));
      const char* name = entries.data() + offset + offsetof(dirent64, d_name);
      offset += record.d_reclen;
      if (record.d_type != DT_DIR && record.d_type != DT_UNKNOWN) continue;
      const auto pid = parse_pid(name);
      if (!pid) continue;

      const auto known = processes_.find(*pid);
      if (known != processes_.end()) {
        const Seen seen = refresh_known(proc.get(), known->second, interval, page_size);
        if (seen == Seen::Gone) continue;
        if (seen == Seen::Same) {
          known->second.pass = pass_;
          continue;
        }
      }
      auto entry = read_new(proc.get(), *pid, name, page_size);
      if (!entry) continue;
      entry->pass = pass_;
      processes_.insert_or_assign(*pid, std::move(*entry));
    }
  }
  // Mark and sweep: whatever this pass did not see has ended.
  std::erase_if(processes_, [&](const auto& item) { return item.second.pass != pass_; });
}

}  // namespace halvern
