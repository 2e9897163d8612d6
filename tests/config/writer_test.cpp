/*
 * Pins down the exact text encode_config_file writes and the compact key order to_json gives. It
 * then checks that a written file reads back equal through both the text reader and the value
 * reader. Output is indented two spaces per level with keys in field order, and empty lists stay
 * on one line as [].
 */
#include <gtest/gtest.h>

#include "core/config/config_reader.hpp"
#include "tests/config/print_records.hpp"
#include "core/config/config_writer.hpp"

namespace halvern {
namespace {

// Default fields are written too, so the default file spells out theme "system" and an empty
// language.
TEST(ConfigWriter, DefaultFileIsNineLines) {
  EXPECT_EQ(encode_config_file(AppConfig{}),
            "{\n"
            "  \"favorites\": [],\n"
            "  \"stacks\": [],\n"
            "  \"settings\": {\n"
            "    \"theme\": \"system\",\n"
            "    \"language\": \"\",\n"
            "    \"closeToTray\": false\n"
            "  }\n"
            "}");
}

TEST(ConfigWriter, StacksAndListsNestOneLevelPerBracket) {
  AppConfig config;
  config.favorites = {"nginx.service"};
  config.stacks = {Stack{"web", "Web", "#22c55e", {"nginx.service", "php8.2-fpm.service"}, true},
                   Stack{"db", "DB", "#000000", {}, false}};
  config.settings = {"dark", "en", true};
  EXPECT_EQ(encode_config_file(config),
            R"({
  "favorites": [
    "nginx.service"
  ],
  "stacks": [
    {
      "id": "web",
      "name": "Web",
      "color": "#22c55e",
      "units": [
        "nginx.service",
        "php8.2-fpm.service"
      ],
      "startOnLaunch": true
    },
    {
      "id": "db",
      "name": "DB",
      "color": "#000000",
      "units": [],
      "startOnLaunch": false
    }
  ],
  "settings": {
    "theme": "dark",
    "language": "en",
    "closeToTray": true
  }
})");
}

TEST(ConfigWriter, EscapesOnlyWhatJsonRequires) {
  AppConfig config;
  config.settings.theme = std::string("q\"b\\s/n\nt\tc\x01\x1f\x7f") + "é€😀";
  const std::string text = encode_config_file(config);
  EXPECT_NE(text.find(R"("theme": "q\"b\\s/n\nt\tc\u0001\u001f)" "\x7f" "é€😀\""), std::string::npos) << text;
}

TEST(ConfigWriter, ObjectKeysFollowDeclaredOrder) {
  const Json json = to_json(Stack{"web", "Web", "#22c55e", {"a.service"}, false});
  EXPECT_EQ(json.dump(), R"({"id":"web","name":"Web","color":"#22c55e","units":["a.service"],"startOnLaunch":false})");
  EXPECT_EQ(to_json(Settings{}).dump(), R"({"theme":"system","language":"","closeToTray":false})");
  EXPECT_EQ(to_json(AppConfig{}).dump(),
            R"({"favorites":[],"stacks":[],"settings":{"theme":"system","language":"","closeToTray":false}})");
}

TEST(ConfigWriter, WrittenFileReadsBackEqual) {
  AppConfig config;
  config.favorites = {"a.service", "b@x.service"};
  // Quotes, a newline, non-ASCII text and a control character exercise escaping on the way out and
  // decoding on the way back.
  config.stacks = {Stack{"id \"1\"", "Ñame\n", "#fff", {"u.service"}, true}};
  config.settings = {"light", "\x02", false};
  const auto from_text = app_config_from_json(encode_config_file(config));
  ASSERT_TRUE(from_text.ok()) << from_text.error().text;
  EXPECT_EQ(from_text.value(), config);
  const auto from_value = app_config_from_value(to_json(config));
  ASSERT_TRUE(from_value.ok()) << from_value.error().text;
  EXPECT_EQ(from_value.value(), config);
}

}  // namespace
}  // namespace halvern
