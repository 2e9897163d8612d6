#pragma once
// The texts of JSON reading errors, worded as the page and the logs know them:
// "invalid type: integer `5`, expected a string" and the like.

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"

namespace halvern {

// What was found, for "invalid type" and "invalid value" texts.
std::string describe_integer(std::uint64_t value);
std::string describe_integer(std::int64_t value);
std::string describe_float(double value);          // floating point `1.5`, `1.0`, `1e20`
std::string describe_string(std::string_view text);  // string "x", with quotes and controls escaped
std::string describe_bool(bool value);             // boolean `true`
std::string describe_value(const Json& value);     // any of the above, null, sequence or map

std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value_text(std::string_view found, std::string_view expected);

// A reading error is a CoreError of kind config carrying the reader's description.
inline CoreError reading_error(std::string description) { return CoreError::config(std::move(description)); }

}  // namespace halvern
