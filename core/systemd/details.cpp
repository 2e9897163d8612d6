#include "core/systemd/details.hpp"

namespace halvern {

Result<Json> service_details(const std::optional<SystemdClient>& client, std::string_view) {
  auto present = require_client(client);
  if (!present) return present.error();
  return CoreError::dbus("service details are not available yet");
}

}  // namespace halvern
