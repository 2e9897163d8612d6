#pragma once
// Bytes from outside as text: /proc names and arguments, journal output and files need not be UTF-8.

#include <string>
#include <string_view>

namespace halvern {

// Valid UTF-8 is copied as is; each invalid sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace halvern
