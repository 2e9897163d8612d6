/*
 * Accepts a name only when it ends in ".service", is at most 255 bytes, has at least one byte
 * before the suffix, uses a fixed character set and does not begin with a dash.
 */
#include "core/systemd/unit_name.hpp"

#include <algorithm>

namespace halvern {
namespace {

constexpr std::string_view kSuffix = ".service";
constexpr std::size_t kMaxLength = 255;

bool allowed_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
         c == '_' || c == '.' || c == '\\' || c == '@';
}

}  // namespace

Status validate_unit_name(std::string_view name) {
  // A bare ".service" fails the length test, and front() is reached only after the suffix check
  // has shown the name is not empty.
  const bool valid = name.size() <= kMaxLength && name.ends_with(kSuffix) && name.size() > kSuffix.size() &&
                     name.front() != '-' && std::all_of(name.begin(), name.end(), allowed_char);
  if (valid) return {};
  return CoreError::invalid_unit(std::string(name));
}

}  // namespace halvern
