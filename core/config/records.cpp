/*
 * Maps JSON keys onto the record key enums, matching exactly and case-sensitively, with Other for
 * any unknown key. It also addresses stacks by StackPlace, because ids may repeat. stack_places
 * and find_stack count same-id stacks the same way, so on an unchanged list a place from one finds
 * the same stack through the other.
 */
#include "core/config/records.hpp"

#include <map>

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

const Stack* find_stack(const std::vector<Stack>& stacks, const StackPlace& place) {
  std::size_t seen = 0;
  for (const Stack& stack : stacks) {
    if (stack.id != place.id) continue;
    // Skips same_id_before earlier stacks with that id. Example: for ids [a, b, a], the place {a,
    // 1} finds the third stack. Fewer matches return nullptr.
    if (seen == place.same_id_before) return &stack;
    ++seen;
  }
  return nullptr;
}

std::vector<StackPlace> stack_places(const std::vector<Stack>& stacks) {
  std::vector<StackPlace> places;
  places.reserve(stacks.size());
  // Keyed by views into the stacks' own ids, which stay valid for the whole call.
  std::map<std::string_view, std::size_t> seen;
  // seen[id]++ yields the count of earlier stacks with that id and then increments it: [a, b, a]
  // gives (a,0), (b,0), (a,1).
  for (const Stack& stack : stacks) places.push_back({stack.id, seen[stack.id]++});
  return places;
}

}  // namespace halvern
