#pragma once
// The per-user file config.json: where it lives, reading it at start-up and saving it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/config/records.hpp"
#include "core/result.hpp"

namespace halvern {

// What the location depends on, so the rule can be tried with any environment.
struct ConfigEnvironment {
  std::function<std::optional<std::string>(const char* name)> variable;
  // The home directory of the real user in the user database, if any.
  std::function<std::optional<std::string>()> user_home;
};

// getenv and getpwuid_r of this process.
ConfigEnvironment process_environment();

// <config dir>/service-halvern/config.json, the config dir being XDG_CONFIG_HOME when set,
// non-empty and absolute, else $HOME/.config, else <user database home>/.config, else ".".
std::filesystem::path config_path(const ConfigEnvironment& environment);

// Never fails. A file that cannot be read (missing, unreadable, not a regular file, larger than
// any real configuration) gives the defaults and is left alone; a file that does not read as a configuration, or is not UTF-8, is
// logged, moved to config.json.bak (replacing an older one) and gives the defaults.
AppConfig load_config(const std::filesystem::path& path);

// The set-aside damaged file: config.json.bak.
std::filesystem::path backup_sibling(const std::filesystem::path& path);

// Whether `candidate` is the temporary file of a save of `path`: config.json.tmp- and eight
// random letters or digits, in the same directory. Each save has its own.
bool is_temporary_sibling(const std::filesystem::path& path, const std::filesystem::path& candidate);

// Saves a whole configuration: checks every favourite and stack unit, creates the directory,
// writes a temporary file of its own, flushes it to disk, renames it over config.json and
// flushes the directory; then hands the configuration to `replace_in_memory` and calls
// `refresh_tray`. On any failure nothing after the failing step runs (invalidUnit or io) and
// the temporary file is removed.
Status save_config(const std::filesystem::path& path, AppConfig config,
                   const std::function<void(AppConfig)>& replace_in_memory, const std::function<void()>& refresh_tray);

}  // namespace halvern
