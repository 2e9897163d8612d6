#pragma once
// The stored configuration of one user: favourite units, stacks and settings.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halvern {

// A default-constructed Settings is the default: theme "system", automatic language, no close-to-tray.
struct Settings {
  std::string theme = "system";
  std::string language;  // "" means automatic
  bool close_to_tray = false;

  bool operator==(const Settings&) const = default;
};

// A named group of services started and stopped together. Has no default as a whole.
struct Stack {
  std::string id;
  std::string name;
  std::string color;
  std::vector<std::string> units;  // in start order
  bool start_on_launch = false;

  bool operator==(const Stack&) const = default;
};

// A default-constructed AppConfig is the default configuration.
struct AppConfig {
  std::vector<std::string> favorites;
  std::vector<Stack> stacks;
  Settings settings;

  bool operator==(const AppConfig&) const = default;
};

// Keys are matched exactly; any other key is skipped by the readers.
enum class AppConfigKey { Favorites, Stacks, Settings, Other };
enum class SettingsKey { Theme, Language, CloseToTray, Other };
enum class StackKey { Id, Name, Color, Units, StartOnLaunch, Other };

AppConfigKey match_app_config_key(std::string_view key);
SettingsKey match_settings_key(std::string_view key);
StackKey match_stack_key(std::string_view key);

// A deep copy, for readers that copy the configuration under its lock and work on the copy.
std::vector<Stack> clone_stacks(const std::vector<Stack>& stacks);

// Ids need not be unique, so an id alone may name several stacks. A stack is its id and how many
// stacks before it in the list share that id: 0 for the first, the one a lookup by id finds.
struct StackPlace {
  std::string id;
  std::size_t same_id_before = 0;

  bool operator==(const StackPlace&) const = default;
};

// The stack at that place, or none.
const Stack* find_stack(const std::vector<Stack>& stacks, const StackPlace& place);
// The place of every stack, in list order.
std::vector<StackPlace> stack_places(const std::vector<Stack>& stacks);

}  // namespace halvern
