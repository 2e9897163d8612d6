/*
 * Checks app_config_from_json, the reader that turns config text into an AppConfig. Accepted
 * inputs must read to exact records, and refused inputs must give exact error text with a line and
 * column. A record may be a JSON object with named fields or an array whose elements follow field
 * order, and both forms read to the same record. Refusals come in two groups: Records, where the
 * JSON is well formed but does not fit the record shapes, and Syntax, where the text itself is
 * broken. The settings and stacks readers are also run on their own, and one test covers how a
 * misplaced number is described in errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/config/config_reader.hpp"
#include "tests/config/print_records.hpp"

namespace halvern {
namespace {

// Fills in the fixed name "Web" and color, so cases differ only in id, units and the
// start-on-launch flag, passed in Stack's field order: id, name, color, units, flag.
Stack stack(std::string id, std::vector<std::string> units, bool start_on_launch = false) {
  return Stack{id, "Web", "#22c55e", std::move(units), start_on_launch};
}

// One input text paired with the exact record it must read to.
struct Accepted {
  const char* text;
  AppConfig expected;
};

TEST(ConfigTextReader, ReadsObjectAndArrayForms) {
  AppConfig english;
  english.settings.language = "en";
  AppConfig dark;
  dark.settings.theme = "dark";
  AppConfig one_stack;
  one_stack.stacks = {stack("web", {"nginx.service"})};
  AppConfig unchecked_names;
  unchecked_names.favorites = {"nginx", ""};
  AppConfig full;
  full.favorites = {"a.service"};
  full.stacks = {stack("web", {}, true)};
  // Brace order is theme, language, closeToTray, the same order as the array ["light", "es", true]
  // in the last array-form case.
  full.settings = {"light", "es", true};

  const Accepted cases[] = {
      {"{}", AppConfig{}},
      {"[]", AppConfig{}},
      {" \n\t{ }\r\n ", AppConfig{}},
      {R"({"settings": {"language": "en"}})", english},
      {R"({"settings": ["dark"]})", dark},
      {R"({"stacks": [{"id": "web", "name": "Web", "color": "#22c55e", "units": ["nginx.service"]}]})", one_stack},
      {R"({"stacks": [["web", "Web", "#22c55e", ["nginx.service"]]]})", one_stack},
      {R"({"version": 3, "stacks": [{"extra": {"deep": [1, -2.5e3, {"x": null}, "s", true]},
          "units": ["nginx.service"], "color": "#22c55e", "name": "Web", "id": "web"}], "more": []})",
       one_stack},
      {R"({"favorites": ["nginx", ""]})", unchecked_names},
      {R"([["a.service"], [["web", "Web", "#22c55e", [], true]], ["light", "es", true]])", full},
      {R"({"se\u0074tings": {"theme": "dark"}})", dark},
      // Unknown keys are skipped without being read into anything, even when repeated.
      {R"({"x": 1e999, "x": [[[[]]]], "settings": {"theme": "dark", "v": {}}})", dark},
  };
  // Each case must read without error and equal its record; the input is printed beside any
  // failure.
  for (const auto& c : cases) {
    const auto read = app_config_from_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text << "\n" << read.error().text;
    EXPECT_EQ(read.value(), c.expected) << c.text;
  }
}

TEST(ConfigTextReader, DecodesStringEscapesAndKeepsNonAscii) {
  const auto read = app_config_from_json(R"({"favorites": ["a\"b\\c\/d\n\t\u00e9\ud83d\ude00", "ñ€"]})");
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().favorites,
            (std::vector<std::string>{"a\"b\\c/d\n\t\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xB1\xE2\x82\xAC"}));
}

// One refused input paired with the exact message it must give.
struct Refused {
  std::string text;
  const char* error;
};

// A parameterized fixture, so each refused input runs and reports as its own test case.
class ConfigTextRefusal : public testing::TestWithParam<Refused> {};

// Every refusal must be of kind Config and match the message byte for byte, position included.
TEST_P(ConfigTextRefusal, GivesTheReadingErrorWithItsPosition) {
  const auto read = app_config_from_json(GetParam().text);
  ASSERT_FALSE(read.ok()) << GetParam().text;
  EXPECT_EQ(read.error().kind, ErrorKind::Config);
  EXPECT_EQ(read.error().text, GetParam().error) << GetParam().text;
}

// The column is where the reader stopped, counted in characters on the line. In {"a":1}x the x is
// the eighth, so column 8, and empty input gives column 0 because nothing was consumed. A missing
// field is reported at its object's closing brace, and a short stack array at its closing bracket.
// Extra elements read as trailing characters at the first extra one, so in [[],[],{},1] that is
// the 1 at column 11. Duplicate fields are refused in known records.
INSTANTIATE_TEST_SUITE_P(
    Records, ConfigTextRefusal,
    testing::Values(
        Refused{"", "EOF while parsing a value at line 1 column 0"},
        Refused{"  \n", "EOF while parsing a value at line 2 column 0"},
        Refused{R"({"a":1}x)", "trailing characters at line 1 column 8"},
        Refused{R"({"stacks":[{"id":"a"}]})", "missing field `name` at line 1 column 21"},
        Refused{R"({"stacks":[{"units":[]}]})", "missing field `id` at line 1 column 23"},
        Refused{R"({"stacks":[{"id":"a","name":"A","units":[]}]})", "missing field `color` at line 1 column 43"},
        Refused{R"({"stacks":[["web","Web","#22c55e"]]})",
                "invalid length 3, expected struct Stack with 5 elements at line 1 column 34"},
        Refused{R"({"stacks":[[]]})", "invalid length 0, expected struct Stack with 5 elements at line 1 column 13"},
        Refused{R"({"stacks":[["a","b","c",[],false,1]]})", "trailing characters at line 1 column 34"},
        Refused{R"([[],[],{},1])", "trailing characters at line 1 column 11"},
        Refused{R"([[],[],{},])", "trailing comma at line 1 column 11"},
        Refused{R"({"settings":{"theme":"dark","theme":"light"}})", "duplicate field `theme` at line 1 column 35"},
        Refused{R"({"favorites":[],"favorites":[]})", "duplicate field `favorites` at line 1 column 27"},
        Refused{R"({"settings":{"closeToTray":"true"}})",
                "invalid type: string \"true\", expected a boolean at line 1 column 33"},
        Refused{R"({"settings":{"theme":null}})", "invalid type: null, expected a string at line 1 column 25"},
        Refused{R"({"favorites":5})", "invalid type: integer `5`, expected a sequence at line 1 column 14"},
        Refused{R"({"favorites":{}})", "invalid type: map, expected a sequence at line 1 column 14"},
        Refused{R"({"favorites":[-1]})", "invalid type: integer `-1`, expected a string at line 1 column 16"},
        Refused{R"({"favorites":[1.5]})", "invalid type: floating point `1.5`, expected a string at line 1 column 17"},
        Refused{R"({"favorites":[true]})", "invalid type: boolean `true`, expected a string at line 1 column 18"},
        Refused{R"({"stacks":[5]})", "invalid type: integer `5`, expected struct Stack at line 1 column 12"},
        Refused{R"({"settings":[]   ,"stacks":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 30"},
        Refused{R"("config")", "invalid type: string \"config\", expected struct AppConfig at line 1 column 8"},
        Refused{"{\n  \"favorites\": [\n    7\n  ]\n}", "invalid type: integer `7`, expected a string at line 3 column 5"}));

// An EOF error names the construct still open: a list, an object or a string, or a value when a
// comma or colon promised one. Values under unknown keys are still checked for syntax, so {"a":01}
// fails. Range is only checked where a value is read: 1e999 fails under favorites, yet the
// accepted cases skip it under an unknown key.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ConfigTextRefusal,
    testing::Values(
        Refused{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        Refused{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        Refused{"[", "EOF while parsing a list at line 1 column 1"},
        // The same cut reads alike under a known and an unknown key.
        Refused{R"({"favorites":[)", "EOF while parsing a list at line 1 column 14"},
        Refused{R"({"a":[)", "EOF while parsing a list at line 1 column 6"},
        Refused{R"({"a":[[1],[)", "EOF while parsing a list at line 1 column 11"},
        Refused{R"({"favorites":["x",)", "EOF while parsing a value at line 1 column 18"},
        Refused{R"({"a":[1,)", "EOF while parsing a value at line 1 column 8"},
        Refused{R"({"a":{)", "EOF while parsing an object at line 1 column 6"},
        Refused{R"({"a":"abc)", "EOF while parsing a string at line 1 column 9"},
        Refused{R"({"a" 1})", "expected `:` at line 1 column 6"},
        Refused{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        Refused{R"({"favorites":["a" "b"]})", "expected `,` or `]` at line 1 column 19"},
        Refused{R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        Refused{R"({"a":1,})", "trailing comma at line 1 column 8"},
        Refused{R"({1:2})", "key must be a string at line 1 column 2"},
        Refused{R"({"a":x})", "expected value at line 1 column 6"},
        Refused{R"({"a":tru})", "expected ident at line 1 column 9"},
        Refused{R"({"a":01})", "invalid number at line 1 column 7"},
        Refused{R"({"a":1.})", "invalid number at line 1 column 8"},
        Refused{R"({"favorites":1e999})", "number out of range at line 1 column 18"},
        Refused{"{\"a\":\"\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        Refused{R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        Refused{R"({"a":"\u12G4"})", "invalid escape at line 1 column 11"},
        Refused{R"({"a":"\ud800"})", "invalid unicode code point at line 1 column 13"},
        Refused{R"({"a":"\udc00"})", "invalid unicode code point at line 1 column 12"},
        Refused{"{\"a\":\"\xff\"}", "invalid unicode code point at line 1 column 7"},
        Refused{"{\"a\":\"\xc3\"}", "invalid unicode code point at line 1 column 8"},
        Refused{"{\"a\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 8"}));

// settings_from_json ignores the unknown version key and fills the missing fields with their
// defaults, theme "system" and language "". A fourth settings element is refused at its own
// column, 22.
TEST(ConfigTextReader, NestedRecordsReadOnTheirOwn) {
  const auto settings = settings_from_json(R"({"closeToTray": true, "version": 2})");
  ASSERT_TRUE(settings.ok()) << settings.error().text;
  EXPECT_EQ(settings.value(), (Settings{"system", "", true}));

  const auto stacks = stacks_from_json(R"([["web", "Web", "#22c55e", ["nginx.service"]]])");
  ASSERT_TRUE(stacks.ok()) << stacks.error().text;
  EXPECT_EQ(stacks.value(), std::vector<Stack>{stack("web", {"nginx.service"})});

  EXPECT_EQ(settings_from_json("[\"dark\", \"en\", true, 1]").error().text, "trailing characters at line 1 column 22");
  EXPECT_EQ(stacks_from_json("{}").error().text, "invalid type: map, expected a sequence at line 1 column 1");
}

TEST(ConfigTextReader, DescribesNumbersItFindsLikeTheWireDoes) {
  struct Case {
    const char* number;
    const char* found;
  };
  const Case cases[] = {
      {"0", "integer `0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {"-0", "floating point `-0.0`"},
      {"1.0", "floating point `1.0`"},
      {"2.5E+2", "floating point `250.0`"},
      {"1e15", "floating point `1000000000000000.0`"},
      {"1e16", "floating point `1e16`"},
      {"0.0001", "floating point `0.0001`"},
      {"0.00001", "floating point `0.00001`"},
      {"0.000001", "floating point `1e-6`"},
      {"1.5e300", "floating point `1.5e300`"},
      {"123.456", "floating point `123.456`"},
      {"1e-400", "floating point `0.0`"},
  };
  for (const auto& c : cases) {
    // favorites expects a sequence, so each number is refused; only the text before ", expected"
    // is compared.
    const auto read = app_config_from_json(std::string("{\"favorites\": ") + c.number + "}");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text.substr(0, read.error().text.find(", expected")),
              std::string("invalid type: ") + c.found)
        << c.number;
  }
}

}  // namespace
}  // namespace halvern
