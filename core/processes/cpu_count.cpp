/*
 * Computes how many whole CPUs this process may use. For each line of /proc/self/cgroup that
 * belongs to v2 or to a v1 hierarchy with the "cpu" controller, it finds the matching mount in
 * mountinfo and maps the group path to a directory below `root`. From there it walks up to the
 * mount point, reading each level's quota and keeping the smallest. available_parallelism caps the
 * affinity mask's CPU count with that quota.
 */
#include "core/processes/cpu_count.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/bounded_file.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// mountinfo is the largest of these files: about 150 bytes a mount, and the kernel allows 100000
// mounts in a namespace.
std::optional<std::string> read_text(const fs::path& path) { return read_regular_file(path, 64_MiB); }

// Empty parts are kept, so "a\n" splits into {"a", ""}. Callers skip such empty lines because they
// fail the field checks.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Kernel files end in a newline, so "-1\n" trims to "-1" and parses as -1. Anything else left over
// rejects the value.
std::optional<std::int64_t> parse_int(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Mount {
  std::string root;   // the part of the hierarchy the mount shows
  std::string point;  // where it is mounted
};

// The mount of a cgroup hierarchy: v2 by its file-system type, v1 by its controller among the
// super options.
std::optional<Mount> find_mount(std::string_view mountinfo, bool v2, std::string_view controller) {
  // A mountinfo line holds id, parent, major:minor, root and mount point, then optional fields, a
  // lone "-", the fs type, the source and the super options. So fields[3] and fields[4] are the
  // root and mount point, and dash[1] and dash[3] are the type and options.
  for (std::string_view line : split(mountinfo, '\n')) {
    const auto fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    // This guard ensures fields[4] and dash[1] through dash[3] exist before they are read.
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    if (v2 ? type != "cgroup2" : type != "cgroup") continue;
    if (!v2) {
      const auto options = split(dash[3], ',');
      if (std::find(options.begin(), options.end(), controller) == options.end()) continue;
    }
    return Mount{std::string(fields[3]), std::string(fields[4])};
  }
  return std::nullopt;
}

// The directory of `group` below the mount, when the mount shows it.
std::optional<fs::path> group_dir(const Mount& mount, std::string_view group, const fs::path& root) {
  // For example, a mount root "/a" with group "/a/b" leaves "b". Mounted at "/sys/fs/cgroup" under
  // root "/", that gives "/sys/fs/cgroup/b".
  std::string_view rest = group;
  if (mount.root != "/") {
    if (!rest.starts_with(mount.root)) return std::nullopt;
    rest.remove_prefix(mount.root.size());
  }
  while (rest.starts_with('/')) rest.remove_prefix(1);
  // relative_path drops the leading '/'. Appending an absolute path with / would otherwise discard
  // `root` entirely.
  fs::path dir = root / fs::path(mount.point).relative_path();
  if (!rest.empty()) dir /= rest;
  return dir;
}

using QuotaReader = std::optional<std::uint64_t> (*)(const fs::path& dir);

// Integer division rounds down. A quota of 150000 over a period of 100000 gives 1, and 50000 over
// 100000 gives 0, which is then raised to 1. A quota of -1 or 0 gives nothing.
std::optional<std::uint64_t> whole_cpus(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(quota / period));
}

std::optional<std::uint64_t> v2_quota(const fs::path& dir) {
  const auto text = read_text(dir / "cpu.max");
  if (!text) return std::nullopt;
  const auto parts = split(*text, ' ');
  // "max 100000" means no limit. "150000 100000\n" splits into two parts, and parse_int trims the
  // newline from the period.
  if (parts.size() != 2 || parts[0] == "max") return std::nullopt;
  const auto quota = parse_int(parts[0]);
  const auto period = parse_int(parts[1]);
  if (!quota || !period) return std::nullopt;
  return whole_cpus(*quota, *period);
}

std::optional<std::uint64_t> v1_quota(const fs::path& dir) {
  const auto quota_text = read_text(dir / "cpu.cfs_quota_us");
  const auto period_text = read_text(dir / "cpu.cfs_period_us");
  if (!quota_text || !period_text) return std::nullopt;
  const auto quota = parse_int(*quota_text);
  const auto period = parse_int(*period_text);
  if (!quota || !period) return std::nullopt;
  return whole_cpus(*quota, *period);  // -1 means no quota
}

// The tightest quota from the group up to the mount's top: a parent's limit binds its children.
std::optional<std::uint64_t> tightest(fs::path dir, const fs::path& top, QuotaReader read) {
  std::optional<std::uint64_t> limit;
  while (true) {
    // The first quota found seeds the minimum through value_or. After that, only smaller quotas
    // replace it.
    if (const auto quota = read(dir)) limit = std::min(limit.value_or(*quota), *quota);
    // The walk stops at the mount's top, or at the filesystem root, where the parent path equals
    // the path itself.
    if (dir == top || !dir.has_relative_path() || dir.parent_path() == dir) return limit;
    dir = dir.parent_path();
  }
}

}  // namespace

std::optional<std::uint64_t> cgroup_cpu_quota(const fs::path& proc_self, const fs::path& root) {
  const auto groups = read_text(proc_self / "cgroup");
  const auto mountinfo = read_text(proc_self / "mountinfo");
  if (!groups || !mountinfo) return std::nullopt;
  std::optional<std::uint64_t> limit;
  const auto lower = [&](std::optional<std::uint64_t> quota) {
    if (quota) limit = std::min(limit.value_or(*quota), *quota);
  };
  for (std::string_view line : split(*groups, '\n')) {
    // "hierarchy-id:controllers:path"; v2 is "0::path".
    const std::size_t first = line.find(':');
    // A line without two colons, such as the empty part after the file's last newline, is skipped.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    // Only a "0::path" line counts as v2. Any other line needs "cpu" among its controllers, as in
    // "4:cpu,cpuacct:/x".
    const bool v2 = line.substr(0, first) == "0" && controllers.empty();
    if (!v2) {
      const auto names = split(controllers, ',');
      if (std::find(names.begin(), names.end(), "cpu") == names.end()) continue;
    }
    // The first matching mount in mountinfo is used for the group.
    const auto mount = find_mount(*mountinfo, v2, "cpu");
    if (!mount) continue;
    const auto dir = group_dir(*mount, group, root);
    if (!dir) continue;
    lower(tightest(*dir, root / fs::path(mount->point).relative_path(), v2 ? v2_quota : v1_quota));
  }
  // The result is the smallest quota over all matching lines, or nothing when no line yields one.
  return limit;
}

std::optional<std::uint64_t> available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 reads the calling thread's mask. A failed call gives nothing, and so does an empty mask
  // at the next check.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const int count = CPU_COUNT(&set);
  if (count <= 0) return std::nullopt;
  auto cpus = static_cast<std::uint64_t>(count);
  // With no quota, the affinity count is returned as it is. Otherwise the smaller of the two wins;
  // for example, 8 allowed CPUs and a quota of 2 give 2.
  if (const auto quota = cgroup_cpu_quota()) cpus = std::min(cpus, *quota);
  return cpus;
}

}  // namespace halvern
