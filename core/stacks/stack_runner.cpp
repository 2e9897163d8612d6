/*
 * Turns a stack's unit list into one outcome per unit and into JSON. run_stack copies the stack
 * from the host, requires a systemd client and passes the units to the client overload of
 * run_stack_units, which wraps run_unit_action as the UnitJob of the general loop; to_json then
 * serialises the outcomes in run order.
 */
#include "core/stacks/stack_runner.hpp"

#include <algorithm>

#include "core/systemd/jobs.hpp"

namespace halvern {

Json to_json(const UnitOutcome& outcome) {
  Json object = Json::object();
  object["unit"] = outcome.unit;
  object["ok"] = outcome.ok();
  object["error"] = outcome.error ? error_to_json(*outcome.error) : Json(nullptr);
  return object;
}

Json to_json(const std::vector<UnitOutcome>& outcomes) {
  Json array = Json::array();
  for (const auto& outcome : outcomes) array.push_back(to_json(outcome));
  return array;
}

std::vector<UnitOutcome> run_stack_units(const std::vector<std::string>& units, UnitAction action,
                                         const UnitJob& job) {
  // The copy leaves the caller's list untouched; units [a, b, c] run as c, b, a for Stop.
  std::vector<std::string> order = units;
  if (action == UnitAction::Stop) std::reverse(order.begin(), order.end());

  std::vector<UnitOutcome> outcomes;
  outcomes.reserve(order.size());
  bool authorisation_refused = false;
  for (auto& unit : order) {
    // Units after a refusal still get an outcome, so the result always has one entry per unit.
    if (authorisation_refused) {
      outcomes.push_back({std::move(unit), CoreError::unauthorized()});
      continue;
    }
    Status status = job(unit, action);
    if (status.ok()) {
      outcomes.push_back({std::move(unit), std::nullopt});
      continue;
    }
    // Only an Unauthorized error stops later tries; any other failure is recorded and the next
    // unit still runs.
    authorisation_refused = status.error().kind == ErrorKind::Unauthorized;
    outcomes.push_back({std::move(unit), status.error()});
  }
  return outcomes;
}

std::vector<UnitOutcome> run_stack_units(const SystemdClient& client, const std::vector<std::string>& units,
                                         UnitAction action) {
  return run_stack_units(units, action, [&client](std::string_view unit, UnitAction unit_action) {
    return run_unit_action(client, unit, unit_action);
  });
}

Result<Json> run_stack(StackHost& host, std::string_view id, UnitAction action, std::size_t same_id_before) {
  // The lookup copies the stack, so a save during the run does not change it.
  std::optional<Stack> stack = host.find_stack({std::string(id), same_id_before});
  if (!stack) return CoreError::stack_not_found(std::string(id));
  // An absent client becomes the dbus error from require_client.
  auto client = require_client(host.systemd_client());
  if (!client) return client.error();
  return to_json(run_stack_units(**client, stack->units, action));
}

}  // namespace halvern
