#pragma once
// Bytes from outside as text: /proc names and arguments, journal output and files need not be UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvern {

// Valid UTF-8 is copied as is; each invalid sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// The offset of the first byte that begins no valid sequence; nothing for valid UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

}  // namespace halvern
