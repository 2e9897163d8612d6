/*
 * Builds a service record from systemd's texts for one unit and turns that record into JSON. The
 * display name, icon and category come from the unit name: a PHP-FPM rule is tried first, then the
 * catalogue, then a plain fallback. The unit-file state decides enabled, can_enable and masking.
 * apply_unit_file_state fills in a state that is fetched after the record was built, and the
 * enum-to-text tables are indexed by the enum's numeric value.
 */
#include "core/systemd/service_info.hpp"

#include <algorithm>
#include <array>

#include "core/systemd/known_services.hpp"

namespace halvern {
namespace {

constexpr std::string_view kServiceSuffix = ".service";

// The order must follow ServiceCategory's enumerators, because category_text indexes this table by
// value, and .at throws on a value past the end.
constexpr std::array<std::string_view, 8> kCategoryTexts = {
    "web", "database", "runtime", "containers", "messaging", "tools", "network", "system",
};

// The order must follow UnitActiveState. "unknown" has to stay last, since parse_active_state
// skips the last entry.
constexpr std::array<std::string_view, 9> kActiveStateTexts = {
    "active",       "reloading",   "inactive",   "failed",  "activating",
    "deactivating", "maintenance", "refreshing", "unknown",
};

struct Identity {
  std::string display_name;
  std::string icon;
  ServiceCategory category;
};

// "nginx.service" becomes "nginx", and a name without the suffix is returned unchanged.
std::string_view base_name(std::string_view name) {
  return name.ends_with(kServiceSuffix) ? name.substr(0, name.size() - kServiceSuffix.size()) : name;
}

// Only ASCII letters fold; other bytes, those of non-ASCII characters included, stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// php-fpm, php8.2-fpm, php8.2--fpm: the version is digits and dots, one '-' before "-fpm" allowed.
std::optional<Identity> php_fpm_identity(std::string_view key) {
  // Seven is the length of "php" plus "-fpm", so "php-fpm" is the shortest key that qualifies.
  if (key.size() < 7 || !key.starts_with("php") || !key.ends_with("-fpm")) return std::nullopt;
  // "php8.2-fpm" leaves "8.2", which becomes "PHP 8.2 FPM". An empty version, as in "php-fpm",
  // gives "PHP-FPM".
  std::string_view version = key.substr(3, key.size() - 7);
  // "php8.2--fpm" first yields "8.2-", which is cut here to "8.2".
  if (!version.empty() && version.back() == '-') version.remove_suffix(1);
  const bool numeric = std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  if (!numeric) return std::nullopt;
  std::string display = version.empty() ? "PHP-FPM" : "PHP " + std::string(version) + " FPM";
  return Identity{std::move(display), "php", ServiceCategory::Runtime};
}

const KnownService* find_known_service(std::string_view key) {
  for (const KnownService& row : KNOWN_SERVICES) {
    for (const NamePattern& pattern : row.patterns) {
      if (pattern.text.empty()) continue;
      if (pattern.prefix ? key.starts_with(pattern.text) : key == pattern.text) return &row;
    }
  }
  return nullptr;
}

std::optional<Identity> catalogue_identity(std::string_view key) {
  const KnownService* row = find_known_service(key);
  if (row == nullptr) return std::nullopt;
  std::string display(row->display_name);
  // A template instance shows its instance, as it stands in the (lower-cased) key.
  const auto at = key.find('@');
  // The instance comes from the lower-cased key, so its case is not kept. A trailing '@' with
  // nothing after it adds nothing.
  if (at != std::string_view::npos && at + 1 < key.size()) display += " (" + std::string(key.substr(at + 1)) + ")";
  return Identity{std::move(display), std::string(row->icon), row->category};
}

Identity identify(std::string_view name) {
  const std::string_view base = base_name(name);
  const std::string key = ascii_lower(base);
  if (auto php = php_fpm_identity(key)) return std::move(*php);
  if (auto known = catalogue_identity(key)) return std::move(*known);
  // The fallback shows `base` rather than the lowered key, so an unknown unit keeps its own case.
  return Identity{std::string(base), "service", ServiceCategory::System};
}

// "enabled-runtime" counts as enabled too.
bool is_enabled(std::string_view unit_file_state) { return unit_file_state.starts_with("enabled"); }

bool can_enable(std::string_view unit_file_state) {
  // Only these two exact states can be switched, so "static" and "enabled-runtime" cannot.
  return unit_file_state == "enabled" || unit_file_state == "disabled";
}

}  // namespace

std::string_view category_text(ServiceCategory category) {
  return kCategoryTexts.at(static_cast<std::size_t>(category));
}

std::string_view active_state_text(UnitActiveState state) {
  return kActiveStateTexts.at(static_cast<std::size_t>(state));
}

UnitActiveState parse_active_state(std::string_view text) {
  // Stopping one entry early skips "unknown", which the fallback below returns anyway.
  for (std::size_t i = 0; i + 1 < kActiveStateTexts.size(); ++i) {
    if (kActiveStateTexts[i] == text) return static_cast<UnitActiveState>(i);
  }
  return UnitActiveState::Unknown;
}

ServiceInfo build_service_info(UnitTexts unit, std::optional<std::string> unit_file_state) {
  Identity identity = identify(unit.name);
  // Without a unit-file state, enabled and can_enable are false, and masking can come only from
  // the load state.
  const std::string_view file_state = unit_file_state ? std::string_view(*unit_file_state) : std::string_view();
  // masked-runtime counts as masked, enabled-runtime as enabled.
  const bool masked = file_state.starts_with("masked") || unit.load_state == "masked";
  const bool toggle = !masked && unit.load_state != "bad-setting" && unit.load_state != "error";
  ServiceInfo service{
      .name = std::move(unit.name),
      .display_name = std::move(identity.display_name),
      .description = std::move(unit.description),
      .category = identity.category,
      .icon = std::move(identity.icon),
      .active_state = parse_active_state(unit.active_state),
      .sub_state = std::move(unit.sub_state),
      .load_state = std::move(unit.load_state),
      .unit_file_state = std::nullopt,
      .enabled = is_enabled(file_state),
      .can_enable = can_enable(file_state),
      .can_toggle = toggle,
  };
  // This is set after the initializer because `file_state` views into `*unit_file_state`. Moving
  // the string earlier would leave is_enabled and can_enable reading a moved-from string.
  service.unit_file_state = std::move(unit_file_state);
  return service;
}

// `can_toggle` is left untouched, because it depends on the load state, which this call does not
// change.
void apply_unit_file_state(ServiceInfo& service, std::string unit_file_state) {
  service.enabled = is_enabled(unit_file_state);
  service.can_enable = can_enable(unit_file_state);
  // The move comes last because the two checks above read the string first.
  service.unit_file_state = std::move(unit_file_state);
}

Json to_json(const ServiceInfo& service) {
  Json object = Json::object();
  object["name"] = service.name;
  object["displayName"] = service.display_name;
  object["description"] = service.description;
  object["category"] = std::string(category_text(service.category));
  object["icon"] = service.icon;
  object["activeState"] = std::string(active_state_text(service.active_state));
  object["subState"] = service.sub_state;
  object["loadState"] = service.load_state;
  // An unknown unit-file state is sent as JSON null, not as an empty string.
  object["unitFileState"] = service.unit_file_state ? Json(*service.unit_file_state) : Json(nullptr);
  object["enabled"] = service.enabled;
  object["canEnable"] = service.can_enable;
  object["canToggle"] = service.can_toggle;
  return object;
}

}  // namespace halvern
