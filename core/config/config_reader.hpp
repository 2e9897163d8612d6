#pragma once
// The two readers of the configuration records. Both refuse with a reading error (a CoreError of
// kind config): "missing field `color`", "duplicate field `theme`", "invalid type: integer `5`,
// expected a string", "invalid length 3, expected struct Stack with 5 elements", ...
//
// Each record reads from an object (keys in any order, unknown keys skipped, absent keys default
// except a stack's id, name, color and units) or from an array (values by position in key order).
// Contents are not examined: unit names are checked only when a configuration is saved.

#include <string_view>
#include <vector>

#include "core/config/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace halvern {

// From JSON text (the file). Errors end with " at line L column C"; only white space may follow
// the value.
Result<AppConfig> app_config_from_json(std::string_view text);
Result<Settings> settings_from_json(std::string_view text);
Result<std::vector<Stack>> stacks_from_json(std::string_view text);

// From a parsed value (the `config` argument of save_config). Errors carry no position; an array
// longer than its record is "invalid length N, expected fewer elements in array".
Result<AppConfig> app_config_from_value(const Json& value);
Result<Settings> settings_from_value(const Json& value);
Result<Stack> stack_from_value(const Json& value);
Result<std::vector<Stack>> stacks_from_value(const Json& value);

}  // namespace halvern
