#pragma once
// Unicode's full default lower-case mapping, the same under every locale.

#include <string>
#include <string_view>

namespace halvern {

// Lower-cases UTF-8 text without looking at the locale: no Turkish dotless i, no Lithuanian dot.
// İ becomes "i" and a combining dot above; Σ becomes ς only where it ends a word. Bytes that are
// not valid UTF-8 are copied unchanged.
std::string full_lower_case(std::string_view text);

}  // namespace halvern
