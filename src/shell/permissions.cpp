/*
 * Decides whether a page may make a call, using pure string checks with no state. refuse_call
 * combines three checks: the window label, the page's origin (cut out by uri_origin and compared
 * by is_own_origin), and the command table.
 */
#include "src/shell/permissions.hpp"

#include <array>

namespace halvern {

bool command_in_table(std::string_view command) {
  static constexpr std::array<std::string_view, 13> table{
      "list_services", "service_action", "set_service_enabled", "service_details",
      "service_logs",  "list_processes", "kill_process",        "run_stack",
      "get_config",    "save_config",    kAutostartIsEnabled,   kAutostartEnable,
      kAutostartDisable,
  };
  // This is a linear, exact and case-sensitive match against the thirteen names.
  for (std::string_view name : table) {
    if (name == command) return true;
  }
  return false;
}

std::string uri_origin(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_start = scheme_end + 3;
  const auto authority_end = uri.find_first_of("/?#", authority_start);
  const auto authority = uri.substr(authority_start, authority_end == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : authority_end - authority_start);
  // A user part ("user@host") would let a look-alike pass a prefix check; refuse it.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  return std::string(uri.substr(0, authority_start)) + std::string(authority);
}

bool is_own_origin(std::string_view uri, std::string_view dev_origin) {
  const std::string origin = uri_origin(uri);
  if (origin.empty()) return false;
  // The comparison is exact, so a different port or letter case is not our origin, and an empty
  // dev_origin matches nothing.
  return origin == kPageOrigin || (!dev_origin.empty() && origin == dev_origin);
}

std::optional<std::string> refuse_call(std::string_view window_label, std::string_view page_uri,
                                       std::string_view dev_origin, std::string_view command) {
  if (window_label != kMainWindowLabel || !is_own_origin(page_uri, dev_origin) ||
      !command_in_table(command)) {
    // The text is the same whichever check failed.
    return "Command " + std::string(command) + " not allowed by ACL";
  }
  return std::nullopt;
}

}  // namespace halvern
