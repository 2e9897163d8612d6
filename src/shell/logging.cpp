#include "src/shell/logging.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace halvern {

namespace {

constexpr const char* kFilterVariable = "SPDLOG_LEVEL";
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v";
// spdlog's loader ignores a longer filter altogether.
constexpr std::size_t kLongestFilter = 512;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpaces = " \n\r\t";
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A level as the loader reads it: its name in any letter case.
bool is_level_name(std::string_view text) {
  std::string name(text);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name == "off" || spdlog::level::from_str(name) != spdlog::level::off;
}

}  // namespace

LoggingFilter split_logging_filter(std::string_view filter) {
  if (filter.size() > kLongestFilter) return {{}, {std::string(trimmed(filter))}};
  LoggingFilter split;
  while (!filter.empty()) {
    const auto comma = filter.find(',');
    const std::string_view entry = trimmed(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view() : filter.substr(comma + 1);
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    const std::string_view level = equals == std::string_view::npos ? entry : entry.substr(equals + 1);
    if (!is_level_name(trimmed(level))) {
      split.invalid.emplace_back(entry);
      continue;
    }
    if (!split.valid.empty()) split.valid.push_back(',');
    split.valid.append(entry);
  }
  return split;
}

void install_logging() {
  if (spdlog::get("service_halvern_lib")) return;
  // spdlog's own loader skips an unreadable entry without a word, and an entry it skips still
  // replaces an earlier one for the same target: only the readable entries are given to it.
  const char* variable = std::getenv(kFilterVariable);
  const LoggingFilter filter = split_logging_filter(variable ? variable : "");
  // The filter is read before the loggers exist so that initialize_logger applies it to each.
  if (!filter.valid.empty()) spdlog::cfg::helpers::load_levels(filter.valid);
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  for (const char* target : std::array{"service_halvern_lib", "service_halvern_lib::tray", "halvern_core::config"}) {
    auto logger = std::make_shared<spdlog::logger>(target, sink);
    spdlog::initialize_logger(logger);
    logger->set_pattern(kPattern);
  }

  if (filter.invalid.empty()) return;
  // Said whatever the filter lets through: it is the filter itself that is in question.
  spdlog::logger about_the_filter("service_halvern_lib", sink);
  about_the_filter.set_pattern(kPattern);
  about_the_filter.set_level(spdlog::level::warn);
  for (const std::string& entry : filter.invalid) {
    about_the_filter.warn("Filtro de registro no válido en {}, se ignora: \"{}\"", kFilterVariable, entry);
  }
}

}  // namespace halvern
