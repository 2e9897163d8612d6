/*
 * Reads a unit action from JSON, either a string or a single-key object whose key names the action
 * and whose value must be null, passing both forms to one exact-text parser that reports refusals
 * as reading errors.
 */
#include "core/unit_action.hpp"

#include "core/config/reading_error.hpp"

namespace halvern {

Result<UnitAction> parse_unit_action(std::string_view text, const Json* value) {
  UnitAction action{};
  if (text == "start") {
    action = UnitAction::Start;
  } else if (text == "stop") {
    action = UnitAction::Stop;
  } else if (text == "restart") {
    action = UnitAction::Restart;
  } else {
    return reading_error("unknown variant `" + std::string(text) + "`, expected one of `start`, `stop`, `restart`");
  }
  // The action text is checked first, so {"Start": 5} reports the unknown variant rather than the
  // value.
  if (value != nullptr && !value->is_null()) return reading_error(invalid_type_text(describe_value(*value), "unit"));
  return action;
}

Result<UnitAction> unit_action_arg(const Json& action) {
  if (action.is_string()) return parse_unit_action(action.get_ref<const std::string&>());
  if (action.is_object()) {
    if (action.size() != 1) return reading_error("invalid value: map, expected map with a single key");
    const auto entry = action.begin();
    return parse_unit_action(entry.key(), &entry.value());
  }
  return reading_error(invalid_type_text(describe_value(action), "string or map"));
}

}  // namespace halvern
