/*
 * Builds the texts of reading errors. The describe functions render a found value as "integer
 * `5`", "floating point `1.5`", "string \"x\"" or "boolean `true`", and invalid_type_text and
 * invalid_value_text add what was expected. describe_float takes the shortest round-trip digits
 * from std::to_chars in scientific form and places the decimal point itself. describe_value maps a
 * Json node's type onto the same describers that JsonTextReader calls.
 */
#include "core/config/reading_error.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace halvern {
namespace {

// Shortest digits that read back to the same double, and the power of ten of the last digit.
struct ShortestDecimal {
  std::string digits;
  int exponent = 0;  // value = digits * 10^exponent
};

// std::to_chars without a precision gives the shortest digits that read back to the same double.
// Example: 1500.0 becomes "1.5e+03", so digits is "15" and exponent is 3 - 2 + 1 = 2, that is
// 15×10^2.
ShortestDecimal shortest_decimal(double magnitude) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific);
  // If to_chars fails, the text is empty and no digits are collected.
  const std::string_view text(buffer.data(), ec == std::errc() ? static_cast<std::size_t>(end - buffer.data()) : 0);
  const auto e = text.find('e');
  ShortestDecimal result;
  for (const char c : text.substr(0, e)) {
    if (c != '.') result.digits.push_back(c);
  }
  int exp10 = 0;
  if (e != std::string_view::npos) {
    std::string_view tail = text.substr(e + 1);
    if (!tail.empty() && tail.front() == '+') tail.remove_prefix(1);
    std::from_chars(tail.data(), tail.data() + tail.size(), exp10);
  }
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  result.exponent = exp10 - static_cast<int>(result.digits.size()) + 1;
  return result;
}

}  // namespace

std::string describe_integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

// Shortest round-trip digits; plain notation with ".0" for whole numbers below 1e16, an exponent
// for very large and very small magnitudes.
std::string describe_float(double value) {
  std::string text;
  if (std::signbit(value)) text.push_back('-');
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) {
    text += std::isnan(magnitude) ? "NaN" : "inf";
  } else if (magnitude == 0.0) {
    text += "0.0";
  } else {
    const auto [digits, k] = shortest_decimal(magnitude);
    const int length = static_cast<int>(digits.size());
    const int point = length + k;  // digits before the decimal point
    // Whole numbers with up to 16 integer digits are padded and end in ".0". Example: digits "15"
    // with k 2 gives point 4 and "1500.0". 1e20 has point 21 and falls to the exponent form.
    if (k >= 0 && point <= 16) {
      text += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
    } else if (point > 0 && point <= 16) {
      // Example: 1.5 has digits "15" and k -1, so point is 1 and the text is "1.5".
      text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
      // Magnitudes down to 1e-5 are written out in full. Example: 0.001 has point -2, giving "0."
      // + "00" + "1". 1e-6 has point -5 and takes the exponent form "1e-6".
      text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
      // Exponent form with one digit before the point. Example: 1.25e20 has digits "125" and point
      // 21, giving "1.25e20".
      text += digits.substr(0, 1);
      if (length > 1) {
        text += '.';  // appended apart: GCC 12 at -O3 warns falsely on "." + text (-Wrestrict)
        text += digits.substr(1);
      }
      text += 'e';
      text += std::to_string(point - 1);
    }
  }
  return "floating point `" + text + "`";
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          std::array<char, 16> buffer{};
          std::snprintf(buffer.data(), buffer.size(), "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer.data();
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return describe_bool(value.get<bool>());
    case Json::value_t::number_unsigned: return describe_integer(value.get<std::uint64_t>());
    case Json::value_t::number_integer: return describe_integer(value.get<std::int64_t>());
    case Json::value_t::number_float: return describe_float(value.get<double>());
    case Json::value_t::string: return describe_string(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    // A discarded value falls through and is described as null.
    case Json::value_t::discarded: break;
  }
  return "null";
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace halvern
