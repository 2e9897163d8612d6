#include "core/systemd/enablement.hpp"

namespace halvern {

Status set_service_enabled(const std::optional<SystemdClient>& client, std::string_view, bool) {
  auto present = require_client(client);
  if (!present) return present.error();
  return CoreError::dbus("boot enablement is not available yet");
}

}  // namespace halvern
