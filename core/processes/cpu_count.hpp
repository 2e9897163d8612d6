#pragma once
// How many CPUs this process may use: its affinity mask, lowered by a cgroup CPU quota.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace halvern {

// Whole CPUs the cgroup quota of the process allows (at least 1), walking from its group up to
// the hierarchy's root; cgroup v2 "cpu.max" and v1 "cpu.cfs_quota_us"/"cpu.cfs_period_us".
// `proc_self` holds "cgroup" and "mountinfo"; mount points are looked up below `root`.
// Nothing when no quota is set or the files cannot be read.
std::optional<std::uint64_t> cgroup_cpu_quota(const std::filesystem::path& proc_self = "/proc/self",
                                              const std::filesystem::path& root = "/");

// The affinity count lowered by the quota; nothing when the affinity cannot be read.
std::optional<std::uint64_t> available_parallelism();

}  // namespace halvern
