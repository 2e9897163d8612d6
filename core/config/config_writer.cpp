/*
 * Turns the configuration records into a Json tree and then into text. The AppConfig overload
 * builds favorites, stacks (each through the Stack overload) and settings, and encode_config_file
 * dumps that tree with two-space indentation.
 */
#include "core/config/config_writer.hpp"

namespace halvern {
namespace {

// The array type is set before the loop, so an empty vector is written as [] and not as null.
// Texts are kept in their order.
Json string_list(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(text);
  return list;
}

}  // namespace

Json to_json(const Settings& settings) {
  return Json{{"theme", settings.theme}, {"language", settings.language}, {"closeToTray", settings.close_to_tray}};
}

Json to_json(const Stack& stack) {
  Json object = Json::object();
  object["id"] = stack.id;
  object["name"] = stack.name;
  object["color"] = stack.color;
  object["units"] = string_list(stack.units);
  object["startOnLaunch"] = stack.start_on_launch;
  return object;
}

Json to_json(const AppConfig& config) {
  Json stacks = Json::array();
  // Stacks are written in list order, and stacks that share an id are all kept.
  for (const auto& stack : config.stacks) stacks.push_back(to_json(stack));
  Json object = Json::object();
  object["favorites"] = string_list(config.favorites);
  object["stacks"] = std::move(stacks);
  object["settings"] = to_json(config.settings);
  return object;
}

std::string encode_config_file(const AppConfig& config) {
  // The readers only produce valid UTF-8; replacing bad bytes keeps the writer from throwing on
  // a record built elsewhere.
  return to_json(config).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace halvern
