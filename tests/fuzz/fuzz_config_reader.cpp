// The configuration readers over arbitrary bytes: every refusal is a reading error, nothing is
// thrown, and whatever is accepted survives the writer and the readers unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/config/config_reader.hpp"
#include "core/config/config_writer.hpp"

namespace {

using namespace halvern;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool has_position(std::string_view text) {
  const auto at = text.rfind(" at line ");
  if (at == std::string_view::npos) return false;
  const auto column = text.find(" column ", at);
  if (column == std::string_view::npos) return false;
  const std::string_view line = text.substr(at + 9, column - at - 9);
  const std::string_view col = text.substr(column + 8);
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(line) && digits(col);
}

template <class T>
void check_text_refusal(const Result<T>& read) {
  if (read.ok()) return;
  require(read.error().kind == ErrorKind::Config, "a text refusal is a reading error");
  require(has_position(read.error().text), "a text refusal ends with its position");
}

void check_round_trip(const AppConfig& config) {
  const auto from_text = app_config_from_json(encode_config_file(config));
  require(from_text.ok(), "the written file reads back");
  require(from_text.value() == config, "the written file reads back equal");
  const auto from_value = app_config_from_value(to_json(config));
  require(from_value.ok(), "the written value reads back");
  require(from_value.value() == config, "the written value reads back equal");
}

void check(std::string_view text) {
  const auto config = app_config_from_json(text);
  check_text_refusal(config);
  if (config.ok()) check_round_trip(config.value());
  check_text_refusal(settings_from_json(text));
  check_text_refusal(stacks_from_json(text));

  const Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return;
  const auto from_value = app_config_from_value(value);
  if (from_value.ok()) {
    check_round_trip(from_value.value());
  } else {
    require(from_value.error().kind == ErrorKind::Config, "a value refusal is a reading error");
    require(!has_position(from_value.error().text), "a value refusal has no position");
  }
  // Both readers judge the same JSON alike; only the text reader sees repeated keys. The
  // library's parser takes a NUL byte for the end of the text, so such texts are not compared.
  if (text.find('\0') != std::string_view::npos) return;
  if (config.ok()) {
    require(from_value.ok() && from_value.value() == config.value(), "the two readers agree on accepted input");
  } else if (from_value.ok()) {
    require(config.error().text.starts_with("duplicate field `"), "the text reader refuses only repeated keys more");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    check(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (...) {
    require(false, "no exception escapes the readers");
  }
  return 0;
}
