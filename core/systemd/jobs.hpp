#pragma once
// Start, stop and restart jobs that return once systemd reports their own job finished.

#include <chrono>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/systemd/client.hpp"
#include "core/unit_action.hpp"

namespace halvern {

Status run_unit_action(const SystemdClient& client, std::string_view name, UnitAction action);

// The command body: the client first, then the job.
Status service_action(const std::optional<SystemdClient>& client, std::string_view name, UnitAction action);

namespace detail {
// How long a job may take after systemd has queued it.
inline constexpr std::chrono::milliseconds kJobWaitLimit = std::chrono::seconds(120);

// The job with another wait limit, for tests.
Status run_unit_action(const SystemdClient& client, std::string_view name, UnitAction action,
                       std::chrono::milliseconds wait_limit);
}  // namespace detail

}  // namespace halvern
