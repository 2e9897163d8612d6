#pragma once
// The configuration as JSON: keys in declared order, camelCase.

#include <string>

#include "core/config/records.hpp"
#include "core/json.hpp"

namespace halvern {

Json to_json(const Settings& settings);
Json to_json(const Stack& stack);
Json to_json(const AppConfig& config);

// The text of config.json: two spaces per level, one member or element per line, [] for an
// empty list, no newline after the closing brace. Non-ASCII text is written unchanged.
std::string encode_config_file(const AppConfig& config);

}  // namespace halvern
