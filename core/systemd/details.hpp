#pragma once
// The details sheet of one service, read fresh from systemd on every call.

#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/systemd/client.hpp"

namespace halvern {

// {"name", "description", "fragmentPath", "mainPid", "memoryBytes", "tasks", "activeSinceMs",
//  "unitFileState"}
Result<Json> service_details(const std::optional<SystemdClient>& client, std::string_view name);

}  // namespace halvern
