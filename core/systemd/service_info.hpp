#pragma once
// The service record of the list, its two enumerations and the rule that builds it from the
// texts systemd reports for one unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace halvern {

// Order matters: it is the index by which the catalogue names a category.
enum class ServiceCategory : std::uint8_t { Web, Database, Runtime, Containers, Messaging, Tools, Network, System };

enum class UnitActiveState : std::uint8_t {
  Active,
  Reloading,
  Inactive,
  Failed,
  Activating,
  Deactivating,
  Maintenance,
  Refreshing,
  Unknown,
};

std::string_view category_text(ServiceCategory category);
std::string_view active_state_text(UnitActiveState state);
// Exact, case-sensitive; anything else is Unknown.
UnitActiveState parse_active_state(std::string_view text);

// The first five fields of a unit's row in systemd's unit listing.
struct UnitTexts {
  std::string name;
  std::string description;
  std::string load_state;
  std::string active_state;
  std::string sub_state;
};

struct ServiceInfo {
  std::string name;
  std::string display_name;
  std::string description;
  ServiceCategory category = ServiceCategory::System;
  std::string icon;
  UnitActiveState active_state = UnitActiveState::Unknown;
  std::string sub_state;
  std::string load_state;
  std::optional<std::string> unit_file_state;
  bool enabled = false;
  bool can_enable = false;
  bool can_toggle = false;

  bool operator==(const ServiceInfo&) const = default;
};

ServiceInfo build_service_info(UnitTexts unit, std::optional<std::string> unit_file_state);

// A unit-file state learnt after the record was built: `enabled` and `canEnable` follow it;
// `canToggle` keeps what the record was built with.
void apply_unit_file_state(ServiceInfo& service, std::string unit_file_state);

// {"name", "displayName", "description", "category", "icon", "activeState", "subState",
//  "loadState", "unitFileState", "enabled", "canEnable", "canToggle"}
Json to_json(const ServiceInfo& service);

}  // namespace halvern
