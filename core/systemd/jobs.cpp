#include "core/systemd/jobs.hpp"

namespace halvern {

Status run_unit_action(const SystemdClient& client, std::string_view name, UnitAction action) {
  return detail::run_unit_action(client, name, action, detail::kJobWaitLimit);
}

Status service_action(const std::optional<SystemdClient>& client, std::string_view name, UnitAction action) {
  auto present = require_client(client);
  if (!present) return present.error();
  return run_unit_action(**present, name, action);
}

namespace detail {
Status run_unit_action(const SystemdClient&, std::string_view, UnitAction, std::chrono::milliseconds) {
  return CoreError::dbus("unit jobs are not available yet");
}
}  // namespace detail

}  // namespace halvern
