#pragma once
// Which calls the page may make: only from the window "main", only from our own origin, and
// only the commands of the table. Anything else is refused before dispatch.

#include <optional>
#include <string>
#include <string_view>

namespace halvern {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPageScheme = "halvern";
inline constexpr std::string_view kPageOrigin = "halvern://app";
inline constexpr std::string_view kPageUrl = "halvern://app/index.html";

// The launch-at-login commands, answered by the shell itself.
inline constexpr std::string_view kAutostartIsEnabled = "autostart:is_enabled";
inline constexpr std::string_view kAutostartEnable = "autostart:enable";
inline constexpr std::string_view kAutostartDisable = "autostart:disable";

// Whether `command` is one of the ten commands or the three launch-at-login commands.
bool command_in_table(std::string_view command);

// Whether a page at `uri` is of our own origin: our scheme and host, or the development server
// when `dev_origin` is set (such as "http://localhost:1420").
bool is_own_origin(std::string_view uri, std::string_view dev_origin);

// The scheme, host and port of an absolute URI ("halvern://app"); empty when there is none.
std::string uri_origin(std::string_view uri);

// Nothing when the call may go on; otherwise the text it is refused with.
std::optional<std::string> refuse_call(std::string_view window_label, std::string_view page_uri,
                                       std::string_view dev_origin, std::string_view command);

}  // namespace halvern
