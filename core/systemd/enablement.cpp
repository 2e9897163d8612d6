/*
 * Turns a service's start at boot on or off through systemd's manager over D-Bus, after checking
 * that a client is present and the unit name is valid.
 */
#include "core/systemd/enablement.hpp"

#include <string>

#include "core/systemd/bus.hpp"
#include "core/systemd/unit_name.hpp"

namespace halvern {

Status set_service_enabled(const std::optional<SystemdClient>& client, std::string_view name, bool enabled) {
  auto present = require_client(client);
  if (!present) return present.error();
  if (auto valid = validate_unit_name(name); !valid) return valid.error();
  const std::string unit(name);
  // The ^as format of g_variant_new takes a null-terminated array of strings, and the pointer into
  // `unit` stays valid for the whole call.
  const char* const files[] = {unit.c_str(), nullptr};
  // The replies (install info and the list of changes) are checked for their type and dropped.
  const MethodCall call =
      enabled ? manager_call(**present, bus::kEnableUnitFiles, g_variant_new("(^asbb)", files, FALSE, FALSE),
                             "(ba(sss))", Authorization::Interactive)
              : manager_call(**present, bus::kDisableUnitFiles, g_variant_new("(^asb)", files, FALSE), "(a(sss))",
                             Authorization::Interactive);
  // Only a failure matters, and it comes back already mapped to a CoreError.
  auto reply = call_and_map(present.value()->connection.get(), call);
  if (!reply) return reply.error();
  return {};
}

}  // namespace halvern
