#pragma once
// The action applied to one service unit or to all units of a stack.

#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace halvern {

enum class UnitAction : std::uint8_t { Start, Stop, Restart };

// "start", "stop" or "restart": the wire text, also the "action" of "stack-finished".
constexpr std::string_view unit_action_text(UnitAction action) {
  switch (action) {
    case UnitAction::Start: return "start";
    case UnitAction::Stop: return "stop";
    case UnitAction::Restart: return "restart";
  }
  return "start";
}

// The text compared exactly with "start", "stop" and "restart"; a value that came with it (the
// value of a single-key object) must be absent or null. Refusals are reading errors:
// "unknown variant `Start`, expected one of `start`, `stop`, `restart`",
// "invalid type: map, expected unit".
Result<UnitAction> parse_unit_action(std::string_view text, const Json* value = nullptr);

// The value of an `action` argument: a plain string, or an object with exactly one key whose
// value is null. Looking the key up and wrapping the error for the page is the argument
// reader's job (core/command_args.hpp).
Result<UnitAction> unit_action_arg(const Json& action);

}  // namespace halvern
