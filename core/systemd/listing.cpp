#include "core/systemd/listing.hpp"

namespace halvern {

Result<Json> list_services(const std::optional<SystemdClient>& client) {
  auto present = require_client(client);
  if (!present) return present.error();
  return CoreError::dbus("the service list is not available yet");
}

std::string read_unit_description(const std::filesystem::path&) { return {}; }
std::vector<ServiceInfo> merge_units(std::vector<UnitTexts>, const std::vector<UnitFileRow>&) { return {}; }
std::string display_sort_key(std::string_view display_name) { return std::string(display_name); }
void sort_services(std::vector<ServiceInfo>&) {}

}  // namespace halvern
