#include "core/config/records.hpp"

namespace halvern {

AppConfigKey match_app_config_key(std::string_view key) {
  if (key == "favorites") return AppConfigKey::Favorites;
  if (key == "stacks") return AppConfigKey::Stacks;
  if (key == "settings") return AppConfigKey::Settings;
  return AppConfigKey::Other;
}

SettingsKey match_settings_key(std::string_view key) {
  if (key == "theme") return SettingsKey::Theme;
  if (key == "language") return SettingsKey::Language;
  if (key == "closeToTray") return SettingsKey::CloseToTray;
  return SettingsKey::Other;
}

StackKey match_stack_key(std::string_view key) {
  if (key == "id") return StackKey::Id;
  if (key == "name") return StackKey::Name;
  if (key == "color") return StackKey::Color;
  if (key == "units") return StackKey::Units;
  if (key == "startOnLaunch") return StackKey::StartOnLaunch;
  return StackKey::Other;
}

std::vector<Stack> clone_stacks(const std::vector<Stack>& stacks) { return stacks; }

}  // namespace halvern
