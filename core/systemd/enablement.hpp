#pragma once
// Whether a service starts at boot: systemd enables or disables its unit file.

#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/systemd/client.hpp"

namespace halvern {

Status set_service_enabled(const std::optional<SystemdClient>& client, std::string_view name, bool enabled);

}  // namespace halvern
