/*
 * Checks the readers that take an already parsed Json value instead of text. They accept the same
 * object and array forms as the text reader, but their errors carry no line or column. Also checks
 * that key matching is exact and that clone_stacks makes a copy that later changes to the source
 * do not reach.
 */
#include <gtest/gtest.h>

#include "core/config/config_reader.hpp"
#include "tests/config/print_records.hpp"

namespace halvern {
namespace {

TEST(ConfigValueReader, ReadsObjectAndArrayForms) {
  AppConfig expected;
  expected.favorites = {"a.service"};
  expected.stacks = {Stack{"web", "Web", "#22c55e", {"nginx.service"}, false}};
  expected.settings.language = "en";

  const Json object = Json::parse(R"({"version": 1, "favorites": ["a.service"],
      "stacks": [{"id": "web", "name": "Web", "color": "#22c55e", "units": ["nginx.service"]}],
      "settings": {"language": "en"}})");
  // The array form leaves out startOnLaunch and closeToTray, which default to false. "system"
  // fills the theme slot so that "en" lands in language.
  const Json array = Json::parse(R"([["a.service"], [["web", "Web", "#22c55e", ["nginx.service"]]], ["system", "en"]])");
  for (const Json& value : {object, array}) {
    const auto read = app_config_from_value(value);
    ASSERT_TRUE(read.ok()) << value.dump() << "\n" << read.error().text;
    EXPECT_EQ(read.value(), expected);
  }
  // An empty object and an empty array both give the default record.
  EXPECT_EQ(app_config_from_value(Json::object()).value(), AppConfig{});
  EXPECT_EQ(app_config_from_value(Json::array()).value(), AppConfig{});
}

TEST(ConfigValueReader, RefusesWithoutPosition) {
  struct Case {
    const char* value;
    const char* error;
  };
  // With no position to point at, extra elements read as "invalid length N, expected fewer
  // elements in array" rather than trailing characters. Only one error comes back: for the input
  // with broken stacks and favorites, it is the stacks error.
  const Case cases[] = {
      {R"({"stacks": [["web", "Web", "#22c55e"]]})", "invalid length 3, expected struct Stack with 5 elements"},
      {R"({"stacks": [["a", "b", "c", [], false, 1]]})", "invalid length 6, expected fewer elements in array"},
      {R"([[], [], {}, 1])", "invalid length 4, expected fewer elements in array"},
      {R"({"settings": ["dark", "", false, null]})", "invalid length 4, expected fewer elements in array"},
      // Positions are read before the length is judged.
      {R"({"stacks": [["a", 1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"stacks": [{"id": "a", "name": "b", "units": []}]})", "missing field `color`"},
      {R"({"stacks": [{"startOnLaunch": true}]})", "missing field `id`"},
      {R"({"settings": {"closeToTray": "true"}})", "invalid type: string \"true\", expected a boolean"},
      {R"({"settings": {"theme": null}})", "invalid type: null, expected a string"},
      {R"({"settings": 1.5})", "invalid type: floating point `1.5`, expected struct Settings"},
      {R"({"favorites": {"a": 1}})", "invalid type: map, expected a sequence"},
      {R"({"stacks": [[]], "favorites": 1})", "invalid length 0, expected struct Stack with 5 elements"},
      {R"({"favorites": [-7]})", "invalid type: integer `-7`, expected a string"},
      {R"(5)", "invalid type: integer `5`, expected struct AppConfig"},
      {R"(null)", "invalid type: null, expected struct AppConfig"},
      {R"("x")", "invalid type: string \"x\", expected struct AppConfig"},
  };
  for (const auto& c : cases) {
    const auto read = app_config_from_value(Json::parse(c.value));
    ASSERT_FALSE(read.ok()) << c.value;
    EXPECT_EQ(read.error().kind, ErrorKind::Config);
    EXPECT_EQ(read.error().text, c.error) << c.value;
  }
}

TEST(ConfigValueReader, NestedRecordsReadOnTheirOwn) {
  // A one-element settings array sets only theme, and a five-element stack array also sets
  // startOnLaunch.
  EXPECT_EQ(settings_from_value(Json::parse(R"(["dark"])")).value(), (Settings{"dark", "", false}));
  EXPECT_EQ(stack_from_value(Json::parse(R"(["w", "W", "#000000", [], true])")).value(),
            (Stack{"w", "W", "#000000", {}, true}));
  // The missing field in the first stack is reported without any index or position.
  EXPECT_EQ(stacks_from_value(Json::parse("[{}]")).error().text, "missing field `id`");
  EXPECT_EQ(stack_from_value(Json::parse("true")).error().text, "invalid type: boolean `true`, expected struct Stack");
}

// Keys match only their exact camelCase spelling. A change of case, snake_case, or a key the
// records lack such as version all give Other.
TEST(ConfigRecords, KeysMatchExactlyAndStacksCopyDeeply) {
  EXPECT_EQ(match_app_config_key("favorites"), AppConfigKey::Favorites);
  EXPECT_EQ(match_app_config_key("stacks"), AppConfigKey::Stacks);
  EXPECT_EQ(match_app_config_key("settings"), AppConfigKey::Settings);
  EXPECT_EQ(match_app_config_key("Settings"), AppConfigKey::Other);
  EXPECT_EQ(match_app_config_key("version"), AppConfigKey::Other);
  EXPECT_EQ(match_settings_key("closeToTray"), SettingsKey::CloseToTray);
  EXPECT_EQ(match_settings_key("close_to_tray"), SettingsKey::Other);
  EXPECT_EQ(match_stack_key("startOnLaunch"), StackKey::StartOnLaunch);

  std::vector<Stack> stacks = {Stack{"web", "Web", "#22c55e", {"nginx.service"}, true}};
  const std::vector<Stack> copy = clone_stacks(stacks);
  // The copy must keep its old name and unit after the source changes, which shows its strings and
  // unit list are not shared with the source.
  stacks[0].units[0] = "changed.service";
  stacks[0].name = "Changed";
  EXPECT_EQ(copy[0].units[0], "nginx.service");
  EXPECT_EQ(copy[0].name, "Web");
}

}  // namespace
}  // namespace halvern
