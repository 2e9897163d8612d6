#pragma once
// The service list: loaded units merged with the service unit files on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/systemd/client.hpp"
#include "core/systemd/service_info.hpp"

namespace halvern {

// JSON array of ServiceInfo, sorted by lower-cased display name, then name.
Result<Json> list_services(const std::optional<SystemdClient>& client);

// The Description= of the file's [Unit] section, or "" (also for a file that is unreadable, not
// UTF-8, not a regular file or larger than any real unit file).
std::string read_unit_description(const std::filesystem::path& unit_file);

// One row of ListUnitFilesByPatterns.
struct UnitFileRow {
  std::string path;
  std::string state;
};

// Loaded units and unit-file rows, both in reply order, merged into records (not yet sorted).
std::vector<ServiceInfo> merge_units(std::vector<UnitTexts> units, const std::vector<UnitFileRow>& files);

// The display name under the full Unicode lower-case mapping, the same under every locale.
std::string display_sort_key(std::string_view display_name);

// Stable sort by (display_sort_key(display name), name), each key computed once.
void sort_services(std::vector<ServiceInfo>& services);

}  // namespace halvern
