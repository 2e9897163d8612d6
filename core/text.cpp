/*
 * Checks and repairs UTF-8 with one shared decoder: sequence_length judges the sequence at each
 * byte of 0x80 or above, while both callers step over ASCII bytes one at a time and over valid
 * sequences whole. On an invalid sequence first_invalid_utf8 stops at its offset, while lossy_utf8
 * writes one U+FFFD and skips the valid prefix that `bad` reports.
 */
#include "core/text.hpp"

#include <cstdint>

namespace halvern {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 when it is invalid; `bad` then gets the
// length of its longest valid prefix (at least 1), which is replaced as a whole.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t need = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // Lead bytes 0xC0, 0xC1 and above 0xF4, and lone continuation bytes, fall to the else branch and
  // are one-byte errors.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // Only the second byte has a narrowed range: 0xE0 and 0xF0 raise its low end to refuse
    // overlong forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    // Keeps four-byte sequences at or below U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  bad = 1;
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of the input is invalid; `bad` holds the bytes matched so far.
    if (i + k >= s.size()) return 0;
    const std::uint8_t next = byte(i + k);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return 0;
    ++bad;
  }
  return need + 1;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t length = sequence_length(bytes, i, bad);
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

std::string lossy_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
  if (i == bytes.size()) return std::string(bytes);
  std::string text(bytes.substr(0, i));
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    std::size_t bad = 0;
    const std::size_t length = sequence_length(bytes, i, bad);
    // For E2 82 41: 82 passes, so `bad` becomes 2; 41 fails, so both bytes become one U+FFFD and
    // 41 is copied next.
    if (length == 0) {
      text.append(kReplacement);
      i += bad;
    } else {
      text.append(bytes.substr(i, length));
      i += length;
    }
  }
  return text;
}

}  // namespace halvern
