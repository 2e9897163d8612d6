#include "core/systemd/details.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "core/systemd/bus.hpp"
#include "core/systemd/unit_name.hpp"

namespace halvern {
namespace {

// systemd reports "no figure" for memory and tasks as all bits set.
constexpr std::uint64_t kNoFigure = std::numeric_limits<std::uint64_t>::max();

// GetAll on a unit's object: one call, answered by systemd, no property cache.
CallOutcome get_all(const SystemdClient& client, const std::string& unit_path, const char* interface) {
  return call_method(client.connection.get(),
                     MethodCall{g_dbus_proxy_get_name(client.manager.get()), unit_path.c_str(),
                                bus::kPropertiesInterface, bus::kGetAll, g_variant_new("(s)", interface), "(a{sv})"});
}

// A property counts only when present with exactly the expected type.
VariantPtr lookup(GVariant* table, const char* key, const GVariantType* type) {
  if (table == nullptr) return nullptr;
  return VariantPtr(g_variant_lookup_value(table, key, type));
}

std::string string_property(GVariant* table, const char* key) {
  const VariantPtr value = lookup(table, key, G_VARIANT_TYPE_STRING);
  return value ? g_variant_get_string(value.get(), nullptr) : "";
}

std::optional<std::uint64_t> u64_property(GVariant* table, const char* key) {
  const VariantPtr value = lookup(table, key, G_VARIANT_TYPE_UINT64);
  if (!value) return std::nullopt;
  return g_variant_get_uint64(value.get());
}

std::optional<std::uint32_t> u32_property(GVariant* table, const char* key) {
  const VariantPtr value = lookup(table, key, G_VARIANT_TYPE_UINT32);
  if (!value) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

template <class T>
Json optional_json(std::optional<T> value) {
  return value ? Json(*value) : Json(nullptr);
}

// systemd keeps the last figures and the last activation time of a unit that is no longer active,
// so they are shown only while it is.
Json read_details(std::string_view name, GVariant* unit, GVariant* service) {
  const bool active = string_property(unit, "ActiveState") == "active";
  const auto main_pid = u32_property(service, "MainPID");
  const auto figure = [&](const char* key) -> std::optional<std::uint64_t> {
    const auto value = u64_property(service, key);
    if (!active || !value || *value == kNoFigure) return std::nullopt;
    return value;
  };
  std::optional<std::uint64_t> active_since;
  if (const auto entered = u64_property(unit, "ActiveEnterTimestamp"); active && entered && *entered != 0) {
    active_since = *entered / 1000;  // microseconds to milliseconds
  }
  Json details = Json::object();
  details["name"] = std::string(name);
  details["description"] = string_property(unit, "Description");
  details["fragmentPath"] = string_property(unit, "FragmentPath");
  details["mainPid"] = main_pid && *main_pid != 0 ? Json(*main_pid) : Json(nullptr);
  details["memoryBytes"] = optional_json(figure("MemoryCurrent"));
  details["tasks"] = optional_json(figure("TasksCurrent"));
  details["activeSinceMs"] = optional_json(active_since);
  details["unitFileState"] = string_property(unit, "UnitFileState");
  return details;
}

// The dictionary inside a GetAll reply.
VariantPtr properties_of(const VariantPtr& reply) {
  return reply ? VariantPtr(g_variant_get_child_value(reply.get(), 0)) : nullptr;
}

}  // namespace

Result<Json> service_details(const std::optional<SystemdClient>& client, std::string_view name) {
  auto present = require_client(client);
  if (!present) return present.error();
  if (auto valid = validate_unit_name(name); !valid) return valid.error();
  const SystemdClient& systemd = **present;
  const std::string unit(name);

  auto loaded = call_and_map(systemd.connection.get(),
                             manager_call(systemd, bus::kLoadUnit, g_variant_new("(s)", unit.c_str()), "(o)"));
  if (!loaded) return loaded.error();
  const char* path = nullptr;
  g_variant_get(loaded->get(), "(&o)", &path);
  const std::string unit_path(path);

  CallOutcome unit_table = get_all(systemd, unit_path, bus::kUnitInterface);
  if (unit_table.error) return map_standard_dbus_error(unit_table.error.get());
  // Only the unit table is required: without the service one the process figures are null.
  const CallOutcome service_table = get_all(systemd, unit_path, bus::kServiceInterface);
  const VariantPtr unit_properties = properties_of(unit_table.body);
  const VariantPtr service_properties = properties_of(service_table.body);
  return read_details(name, unit_properties.get(), service_properties.get());
}

}  // namespace halvern
