#pragma once
// Launch at login: a desktop entry in ~/.config/autostart that starts the program with
// "--autostart". It is on exactly when the file exists.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace halvern {

inline constexpr std::string_view kAutostartArgument = "--autostart";

struct AutostartEntry {
  std::string app_name;             // Name= and the file name
  std::filesystem::path executable; // Exec=
  std::filesystem::path home;       // the user's home directory

  std::filesystem::path path() const;  // <home>/.config/autostart/<app_name>.desktop
  std::string text() const;            // the eight lines, no newline after the last
  bool enabled() const;
  Status enable() const;
  Status disable() const;
};

// HOME, else the home directory of the user database. XDG_CONFIG_HOME is not consulted: the
// entry always lies under the home directory.
std::filesystem::path user_home_dir();
// The path of the running executable.
std::filesystem::path current_executable();
// The executable's path from the /proc/self/exe link: without the " (deleted)" the kernel adds
// once the file was replaced, when nothing exists under the suffixed name.
std::filesystem::path executable_from_link(const std::filesystem::path& link_target);
// One argument of a desktop entry's Exec key: quoted and escaped only where it needs it, so an
// ordinary path stays as it is.
std::string desktop_exec_argument(std::string_view argument);

}  // namespace halvern
