/*
 * Pulls JSON tokens for the record readers. They walk arrays and objects with peek/eat and the
 * step functions (next_element, next_key, read_colon, end_array, end_of_text), while strings,
 * literals and numbers are decoded here. index_ is the one cursor that all steps share. peek skips
 * white space, but peek_raw and next_byte do not, so nothing is skipped inside a number or string.
 * Every failure goes through fail_at, which keeps only the first message and adds its line and
 * column. skip_value drops unknown values, and fail_invalid_type reads the offending scalar whole
 * before reporting it.
 */
#include "core/config/json_text.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/config/reading_error.hpp"

namespace halvern {
namespace {

// Takes an optional so that a peek at the end of the text counts as not a digit.
bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

// Returns -1 for a non-hex byte, which read_hex4 reports as an invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point. Callers pass no lone surrogate. Example: U+00E9 gives 0xC0|3 = 0xC3 and
// then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Whether a number that does not fit a double is too large (rather than too small): its
// magnitude is at least 1. `number` is well-formed JSON without the sign.
bool magnitude_at_least_one(std::string_view number) {
  const auto e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view tail = number.substr(e + 1);
    bool negative = false;
    if (tail.front() == '+' || tail.front() == '-') {
      negative = tail.front() == '-';
      tail.remove_prefix(1);
    }
    for (const char c : tail) {
      // The exponent is clamped at 2^40 so that a long run of exponent digits cannot overflow
      // int64. An exponent that large already decides the answer.
      exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), std::int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  const auto point = mantissa.find('.');
  const std::string_view integer = mantissa.substr(0, point);
  const auto first_nonzero = integer.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos) {
    // With a nonzero integer part, the power of ten of its leading digit is exponent + digit count
    // - 1. Example: "12e-1" gives -1 + 2 - 1 = 0, so the magnitude is at least 1 (it is 1.2).
    return exponent + static_cast<std::int64_t>(integer.size() - first_nonzero) - 1 >= 0;
  }
  const std::string_view fraction = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
  const auto leading_zeros = fraction.find_first_not_of('0');
  // Only zeros means the value is zero, which is never too large.
  if (leading_zeros == std::string_view::npos) return false;
  // Example: "0.5e1" gives 1 - 0 - 1 = 0, so true (5). "0.05e1" gives 1 - 1 - 1 = -1, so false
  // (0.5).
  return exponent - static_cast<std::int64_t>(leading_zeros) - 1 >= 0;
}

}  // namespace

std::optional<char> JsonTextReader::peek() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    // Only the four JSON white-space bytes are skipped.
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

std::string position_in_text(std::string_view text, std::size_t consumed) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < consumed; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
}

std::optional<char> JsonTextReader::peek_raw() const {
  if (index_ >= text_.size()) return std::nullopt;
  return text_[index_];
}

std::optional<char> JsonTextReader::next_byte() {
  if (index_ >= text_.size()) return std::nullopt;
  return text_[index_++];
}

bool JsonTextReader::fail_at(std::size_t consumed, std::string_view message) {
  // The first error wins. Later failures, such as callers unwinding after a false, leave it
  // unchanged.
  if (!error_.empty()) return false;
  error_ = std::string(message) + position_in_text(text_, consumed);
  return false;
}

bool JsonTextReader::fail_at_next(std::string_view message) {
  // The position of the byte about to be read. It is clamped to the text size so that at the end
  // of the text it names the last byte.
  return fail_at(std::min(text_.size(), index_ + 1), message);
}

// The last byte taken sits at index_ - 1, so exactly index_ bytes count as consumed.
bool JsonTextReader::fail_at_last(std::string_view message) { return fail_at(index_, message); }

bool JsonTextReader::read_literal_rest(std::string_view rest) {
  for (const char expected : rest) {
    const auto c = next_byte();
    if (!c) return fail_at_last("EOF while parsing a value");
    if (*c != expected) return fail_at_last("expected ident");
  }
  return true;
}

// Accumulates the four digits most significant first: "00e9" gives 0xE9.
bool JsonTextReader::read_hex4(unsigned& code) {
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const auto c = next_byte();
    if (!c) return fail_at_last("EOF while parsing a string");
    const int value = hex_value(*c);
    if (value < 0) return fail_at_last("invalid escape");
    code = code * 16 + static_cast<unsigned>(value);
  }
  return true;
}

bool JsonTextReader::read_escape(std::string& out) {
  const auto c = next_byte();
  if (!c) return fail_at_last("EOF while parsing a string");
  switch (*c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail_at_last("invalid escape");
  }
  unsigned code = 0;
  if (!read_hex4(code)) return false;
  // A trailing surrogate with no leading one before it is refused.
  if (code >= 0xDC00 && code <= 0xDFFF) return fail_at_last("invalid unicode code point");
  if (code >= 0xD800 && code <= 0xDBFF) {
    // A leading surrogate must be followed by the escape of a trailing one.
    for (const char expected : {'\\', 'u'}) {
      const auto next = next_byte();
      if (!next) return fail_at_last("EOF while parsing a string");
      if (*next != expected) return fail_at_last("invalid unicode code point");
    }
    unsigned low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_at_last("invalid unicode code point");
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, code);
  return true;
}

// The continuation bytes of one UTF-8 character; overlong forms, surrogates and code points
// above U+10FFFF are refused like any other malformed byte.
bool JsonTextReader::read_utf8_tail(unsigned char lead, std::string& out) {
  // low and high bound the first continuation byte. Lead E0 or F0 raises low to refuse overlong
  // forms, ED lowers high to refuse surrogates, and F4 lowers high to refuse code points above
  // U+10FFFF. Leads 80–C1 and F5 and above fail at once.
  int count = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return fail_at_last("invalid unicode code point");
  }
  // The lead byte is appended before its tail is checked. On a failure, out keeps the partial
  // bytes, but false is returned.
  out.push_back(static_cast<char>(lead));
  for (int i = 0; i < count; ++i) {
    const auto c = next_byte();
    if (!c) return fail_at_last("EOF while parsing a string");
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < low || byte > high) return fail_at_last("invalid unicode code point");
    out.push_back(*c);
    // Only the first continuation byte has narrowed bounds; the rest accept 80–BF.
    low = 0x80;
    high = 0xBF;
  }
  return true;
}

bool JsonTextReader::read_string_body(std::string& out) {
  while (true) {
    const auto c = next_byte();
    if (!c) return fail_at_last("EOF while parsing a string");
    const auto byte = static_cast<unsigned char>(*c);
    // The closing quote is taken and not appended.
    if (*c == '"') return true;
    if (*c == '\\') {
      if (!read_escape(out)) return false;
    } else if (byte < 0x20) {
      return fail_at_last("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (byte >= 0x80) {
      if (!read_utf8_tail(byte, out)) return false;
    } else {
      out.push_back(*c);
    }
  }
}

// Reads a number whose first byte (a digit or "-") is next. With a description wanted, the value
// is worked out as an integer when it fits 64 bits and as a double otherwise.
bool JsonTextReader::read_number(std::string* description) {
  const std::size_t start = index_;
  auto c = next_byte();
  const bool negative = c == '-';
  if (negative) {
    c = next_byte();
    if (!c) return fail_at_last("EOF while parsing a value");
  }
  // A lone 0 may be followed by '.' or an exponent, but not by another digit. For "01", the error
  // names the '1'.
  if (*c == '0') {
    if (is_digit(peek_raw())) return fail_at_next("invalid number");  // no leading zeros
  } else if (is_digit(c)) {
    while (is_digit(peek_raw())) eat();
  } else {
    return fail_at_last("invalid number");
  }
  const std::size_t integer_end = index_;
  bool is_float = false;
  if (peek_raw() == '.') {
    eat();
    // At least one digit must follow the point: "1." fails.
    if (!peek_raw()) return fail_at_next("EOF while parsing a value");
    if (!is_digit(peek_raw())) return fail_at_next("invalid number");
    while (is_digit(peek_raw())) eat();
    is_float = true;
  }
  if (peek_raw() == 'e' || peek_raw() == 'E') {
    eat();
    auto e = next_byte();
    // The exponent sign is optional, but a digit must follow it.
    if (e == '+' || e == '-') e = next_byte();
    if (!e) return fail_at_last("EOF while parsing a value");
    if (!is_digit(e)) return fail_at_last("invalid number");
    while (is_digit(peek_raw())) eat();
    is_float = true;
  }
  // skip_value passes no description, so only the syntax is checked.
  if (description == nullptr) return true;

  // The integer-part digits, without the sign, for an exact 64-bit read.
  const std::string_view digits = text_.substr(negative ? start + 1 : start, integer_end - (negative ? start + 1 : start));
  if (!is_float) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        *description = describe_integer(value);
        return true;
      }
      // Negative magnitudes up to 2^63 fit int64. 2^63 itself maps to INT64_MIN, because negating
      // it as int64 would overflow. Example: "-9223372036854775808" becomes INT64_MIN.
      if (value != 0 && value <= kMinMagnitude) {
        *description = describe_integer(value == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                               : -static_cast<std::int64_t>(value));
        return true;
      }
      // "-0" and integers beyond 64 bits are read as doubles.
    }
  }
  // Reached for fractions, exponents, "-0" and integers beyond 64 bits. The whole text, sign
  // included, is read as a double.
  const std::string_view number = text_.substr(start, index_ - start);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports out of range for both overflow and underflow. Too large fails, and too
  // small becomes a zero of the same sign: "1e400" fails, and "-1e-400" becomes -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(number.substr(negative ? 1 : 0))) return fail_at_last("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return fail_at_last("invalid number");
  }
  *description = describe_float(value);
  return true;
}

// Scalars are read whole so that the error position falls on their last byte. Containers are not
// read, so the error names the opening bracket. If the scalar itself is malformed, that syntax
// error stands instead.
bool JsonTextReader::fail_invalid_type(std::string_view expected) {
  const auto c = peek();
  if (!c) return fail_at_next("EOF while parsing a value");
  std::string found;
  switch (*c) {
    case 'n':
      eat();
      if (!read_literal_rest("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!read_literal_rest("rue")) return false;
      found = describe_bool(true);
      break;
    case 'f':
      eat();
      if (!read_literal_rest("alse")) return false;
      found = describe_bool(false);
      break;
    case '"': {
      eat();
      std::string text;
      if (!read_string_body(text)) return false;
      found = describe_string(text);
      break;
    }
    case '[': return fail_at_next(invalid_type_text("sequence", expected));
    case '{': return fail_at_next(invalid_type_text("map", expected));
    default:
      if (*c != '-' && !is_digit(c)) return fail_at_next("expected value");
      if (!read_number(&found)) return false;
  }
  return fail_at_last(invalid_type_text(found, expected));
}

// Iterative, so deeply nested unknown values cannot exhaust the stack.
bool JsonTextReader::skip_value() {
  // An explicit stack of open containers stands in for recursion.
  std::vector<char> open;  // '[' or '{' for each enclosing container
  std::string scratch;
  while (true) {
    // One value.
    const auto c = peek();
    if (!c) return fail_at_next("EOF while parsing a value");
    bool container_opened = false;
    switch (*c) {
      case 'n': eat(); if (!read_literal_rest("ull")) return false; break;
      case 't': eat(); if (!read_literal_rest("rue")) return false; break;
      case 'f': eat(); if (!read_literal_rest("alse")) return false; break;
      case '"':
        eat();
        scratch.clear();
        if (!read_string_body(scratch)) return false;
        break;
      case '[':
      case '{': {
        eat();
        open.push_back(*c);
        const auto inner = peek();
        // An empty container is closed at once and counts as one finished value.
        if (*c == '[' && inner == ']') {
          eat();
          open.pop_back();
        } else if (*c == '{' && inner == '}') {
          eat();
          open.pop_back();
        } else if (!inner) {
          return fail_at_next(*c == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        } else if (*c == '{') {
          // For a non-empty object, the first key and colon are read here so that the next pass of
          // the loop reads its value.
          if (*inner != '"') return fail_at_next("key must be a string");
          eat();
          scratch.clear();
          if (!read_string_body(scratch) || !read_colon()) return false;
          container_opened = true;
        } else {
          container_opened = true;
        }
        break;
      }
      default:
        if (*c != '-' && !is_digit(c)) return fail_at_next("expected value");
        if (!read_number(nullptr)) return false;
    }
    // A container was just entered, so the next value due is its first one.
    if (container_opened) continue;

    // After a value: close containers until one more value is due, or the outermost one ends.
    while (true) {
      // With no container open, the value just read was the whole skipped value.
      if (open.empty()) return true;
      const char container = open.back();
      const auto next = peek();
      const char close = container == '[' ? ']' : '}';
      if (!next) return fail_at_next(container == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      // Closing a container finishes a value of its parent, so the loop checks the parent next.
      if (*next == close) {
        eat();
        open.pop_back();
        continue;
      }
      if (*next != ',') return fail_at_next(container == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      eat();
      const auto after = peek();
      // A closing bracket right after a comma is a trailing comma: "[1,]".
      if (after == close) return fail_at_next("trailing comma");
      if (container == '{') {
        if (!after) return fail_at_next("EOF while parsing a value");
        if (*after != '"') return fail_at_next("key must be a string");
        eat();
        scratch.clear();
        // Inside an object, the next key and colon are taken before breaking out to read that
        // member's value.
        if (!read_string_body(scratch) || !read_colon()) return false;
      }
      break;
    }
  }
}

// Returns true when an element follows, with its first byte still unread; first is cleared on the
// first call. Returns false at ']' with no error, leaving ']' untaken, or after recording an
// error.
bool JsonTextReader::next_element(bool& first) {
  auto c = peek();
  if (!c) return fail_at_next("EOF while parsing a list");
  if (*c == ']') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek();
  } else if (first) {
    first = false;
  } else {
    return fail_at_next("expected `,` or `]`");
  }
  if (!c) return fail_at_next("EOF while parsing a value");
  if (*c == ']') return fail_at_next("trailing comma");
  return true;
}

// Works like next_element for objects. On true, key holds the decoded key and the colon is still
// unread. key is cleared first so it never keeps a previous key.
bool JsonTextReader::next_key(bool& first, std::string& key) {
  auto c = peek();
  if (!c) return fail_at_next("EOF while parsing an object");
  if (*c == '}') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek();
  } else if (first) {
    first = false;
  } else {
    return fail_at_next("expected `,` or `}`");
  }
  if (!c) return fail_at_next("EOF while parsing a value");
  if (*c == '}') return fail_at_next("trailing comma");
  if (*c != '"') return fail_at_next("key must be a string");
  eat();
  key.clear();
  return read_string_body(key);
}

bool JsonTextReader::read_colon() {
  const auto c = peek();
  if (c == ':') {
    eat();
    return true;
  }
  if (!c) return fail_at_next("EOF while parsing an object");
  return fail_at_next("expected `:`");
}

bool JsonTextReader::end_array() {
  const auto c = peek();
  if (c == ']') {
    eat();
    return true;
  }
  if (!c) return fail_at_next("EOF while parsing a list");
  // For fixed-length arrays: a comma followed by ']' reports a trailing comma, and a comma
  // followed by anything else reports trailing characters.
  if (*c == ',') {
    eat();
    if (peek() == ']') return fail_at_next("trailing comma");
  }
  return fail_at_next("trailing characters");
}

bool JsonTextReader::end_of_text() {
  // peek skips trailing white space, so only white space may follow the value.
  if (peek()) return fail_at_next("trailing characters");
  return true;
}

}  // namespace halvern
