#pragma once
// Running one action over a stack's units, one after another.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/stacks/stack_host.hpp"
#include "core/unit_action.hpp"

namespace halvern {

struct UnitOutcome {
  std::string unit;
  std::optional<CoreError> error;  // none when the unit's action succeeded

  bool ok() const { return !error.has_value(); }
};

// {"unit", "ok", "error"}, error null or {"kind", "message"}.
Json to_json(const UnitOutcome& outcome);
Json to_json(const std::vector<UnitOutcome>& outcomes);

// One unit's job, awaited to its end.
using UnitJob = std::function<Status(std::string_view unit, UnitAction action)>;

// Stop runs the units in reverse order. After the first refused authorisation the remaining
// units are not tried: asking again would only bring up the same polkit prompt for each.
std::vector<UnitOutcome> run_stack_units(const std::vector<std::string>& units, UnitAction action,
                                         const UnitJob& job);
std::vector<UnitOutcome> run_stack_units(const SystemdClient& client, const std::vector<std::string>& units,
                                         UnitAction action);

// The run_stack command: the outcomes as a JSON array, or stackNotFound / the missing-client error.
// Of the stacks with this id, the one with `same_id_before` such stacks before it is run.
Result<Json> run_stack(StackHost& host, std::string_view id, UnitAction action, std::size_t same_id_before = 0);

}  // namespace halvern
