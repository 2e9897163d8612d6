/*
 * Tests the argument readers that run before a command body. unit_action_arg accepts an action as
 * a string or as a single-key map whose value is null. u32_arg, string_arg, bool_arg and
 * app_config_arg each read one key from a command's argument object, and CommandArgs prefixes
 * every refusal with the argument and the command names. read_all applies several readers in the
 * given order and returns only the first failure. A bytes payload and unmanaged state have texts
 * of their own.
 */
#include <gtest/gtest.h>

#include "core/command_args.hpp"

namespace halvern {
namespace {

// The map form {"stop": null} gives the same variant as the string "stop".
TEST(UnitActionArg, ReadsStringsAndSingleKeyObjects) {
  struct Case {
    const char* value;
    UnitAction action;
  };
  const Case accepted[] = {
      {R"("start")", UnitAction::Start},
      {R"("stop")", UnitAction::Stop},
      {R"("restart")", UnitAction::Restart},
      {R"({"stop": null})", UnitAction::Stop},
  };
  for (const auto& c : accepted) {
    const auto read = unit_action_arg(Json::parse(c.value));
    ASSERT_TRUE(read.ok()) << c.value << ": " << read.error().text;
    EXPECT_EQ(read.value(), c.action) << c.value;
  }
}

// Matching is exact, so capitalisation or a leading space gives an unknown variant. A map needs
// exactly one key, and that key's value must be null; any other value is reported as "expected
// unit".
TEST(UnitActionArg, RefusesWithItsTexts) {
  struct Case {
    const char* value;
    const char* error;
  };
  const Case refused[] = {
      {R"("Start")", "unknown variant `Start`, expected one of `start`, `stop`, `restart`"},
      {R"(" start")", "unknown variant ` start`, expected one of `start`, `stop`, `restart`"},
      {R"({"pause": null})", "unknown variant `pause`, expected one of `start`, `stop`, `restart`"},
      {R"({"restart": {}})", "invalid type: map, expected unit"},
      {R"({"start": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"start": [true]})", "invalid type: sequence, expected unit"},
      {R"({"stop": false})", "invalid type: boolean `false`, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"start": null, "stop": null})", "invalid value: map, expected map with a single key"},
      {R"(1)", "invalid type: integer `1`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"(["start"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : refused) {
    const auto read = unit_action_arg(Json::parse(c.value));
    ASSERT_FALSE(read.ok()) << c.value;
    EXPECT_EQ(read.error().text, c.error) << c.value;
  }
  // parse_unit_action takes the variant name directly; given a pointer to a null Json it accepts
  // the map form's payload as well.
  EXPECT_EQ(parse_unit_action("restart").value(), UnitAction::Restart);
  // A default-constructed Json is null, the only payload a map-form action allows.
  const Json null_value;
  EXPECT_EQ(parse_unit_action("stop", &null_value).value(), UnitAction::Stop);
}

struct ArgCase {
  const char* args;
  // Each case's args are parsed from this JSON text before reading.
  const char* error;  // nullptr when the value is read
};

// With a null error the read must succeed; otherwise its text must equal the expected one exactly.
template <class T>
void expect_refusal(const ArgResult<T>& read, const ArgCase& c) {
  if (c.error == nullptr) {
    EXPECT_TRUE(read.ok()) << c.args << ": " << read.error().text;
  } else {
    ASSERT_FALSE(read.ok()) << c.args;
    EXPECT_EQ(read.error().text, c.error) << c.args;
  }
}

// The accepted range is 0 to 4294967295 (2^32 - 1): 4294967296 is one past it and -1 is below it,
// both refused as invalid values. Floats are refused by type even when whole (3.0). Key lookup is
// case-sensitive, a null argument object lacks every key, and extra keys are ignored.
TEST(CommandArgs, U32NamesWhatItFound) {
  const ArgCase cases[] = {
      {R"({"pid": 4294967295})", nullptr},
      {R"({"pid": 0, "extra": "ignored"})", nullptr},
      {R"({"pid": "5"})", "invalid args `pid` for command `kill_process`: invalid type: string \"5\", expected u32"},
      {R"({"pid": -1})", "invalid args `pid` for command `kill_process`: invalid value: integer `-1`, expected u32"},
      {R"({"pid": 4294967296})",
       "invalid args `pid` for command `kill_process`: invalid value: integer `4294967296`, expected u32"},
      {R"({"pid": 1.5})", "invalid args `pid` for command `kill_process`: invalid type: floating point `1.5`, expected u32"},
      {R"({"pid": 3.0})", "invalid args `pid` for command `kill_process`: invalid type: floating point `3.0`, expected u32"},
      {R"({"pid": null})", "invalid args `pid` for command `kill_process`: invalid type: null, expected u32"},
      {R"({"pid": {}})", "invalid args `pid` for command `kill_process`: invalid type: map, expected u32"},
      {R"({"Pid": 5})", "invalid args `pid` for command `kill_process`: command kill_process missing required key pid"},
      {R"(null)", "invalid args `pid` for command `kill_process`: command kill_process missing required key pid"},
  };
  for (const auto& c : cases) {
    const Json args = Json::parse(c.args);
    expect_refusal(CommandArgs("kill_process", args).read(u32_arg("pid")), c);
  }
  const Json built = Json{{"pid", 7}};  // a signed integer, as code builds it
  // A non-negative signed integer in range is accepted just like a parsed unsigned one.
  EXPECT_EQ(CommandArgs("kill_process", built).read(u32_arg("pid")).value(), 7U);
}

TEST(CommandArgs, StringAndBooleanWantTheirJsonTypes) {
  // No value is converted between JSON types: "true" and 1 are not booleans, and 5 is not a
  // string.
  const ArgCase cases[] = {
      {R"({"name": 5, "enabled": true})",
       "invalid args `name` for command `set_service_enabled`: invalid type: integer `5`, expected a string"},
      {R"({"name": "a.service", "enabled": "true"})",
       "invalid args `enabled` for command `set_service_enabled`: invalid type: string \"true\", expected a boolean"},
      {R"({"name": "a.service", "enabled": 1})",
       "invalid args `enabled` for command `set_service_enabled`: invalid type: integer `1`, expected a boolean"},
      {R"({"name": "a.service", "enabled": false})", nullptr},
  };
  for (const auto& c : cases) {
    const Json args = Json::parse(c.args);
    expect_refusal(CommandArgs("set_service_enabled", args).read_all(string_arg("name"), bool_arg("enabled")), c);
  }
}

TEST(CommandArgs, ReadsInOrderAndStopsAtTheFirstFailure) {
  // Both arguments are wrong; only the first one is reported.
  const Json both_wrong = Json::parse(R"({"id": 1, "action": "pause"})");
  EXPECT_EQ(CommandArgs("run_stack", both_wrong).read_all(string_arg("id"), action_arg()).error().text,
            "invalid args `id` for command `run_stack`: invalid type: integer `1`, expected a string");

  const Json bad_action = Json::parse(R"({"id": "web", "action": "pause"})");
  EXPECT_EQ(CommandArgs("run_stack", bad_action).read_all(string_arg("id"), action_arg()).error().text,
            "invalid args `action` for command `run_stack`: unknown variant `pause`, expected one of `start`, "
            "`stop`, `restart`");

  // Key order in the object does not matter; the order of the readers decides what is read first.
  const Json good = Json::parse(R"({"action": {"stop": null}, "id": "web"})");
  auto read = CommandArgs("run_stack", good).read_all(string_arg("id"), action_arg());
  ASSERT_TRUE(read.ok()) << read.error().text;
  // value() on the moved result gives the values in reader order, bound here by structured
  // binding.
  const auto [id, action] = std::move(read).value();
  EXPECT_EQ(id, "web");
  EXPECT_EQ(action, UnitAction::Stop);
}

TEST(CommandArgs, ConfigIsReadByTheRecordRules) {
  const Json missing = Json::object();
  // Unlike other readers, app_config_arg reports failures inside the record with the record's own
  // wording, such as the missing stack field `name` below.
  EXPECT_EQ(CommandArgs("save_config", missing).read(app_config_arg()).error().text,
            "invalid args `config` for command `save_config`: command save_config missing required key config");

  const Json bad = Json::parse(R"({"config": {"stacks": [{"id": "a"}]}})");
  EXPECT_EQ(CommandArgs("save_config", bad).read(app_config_arg()).error().text,
            "invalid args `config` for command `save_config`: missing field `name`");

  // Keys absent from the configuration take their defaults, so a config with only a language set
  // is accepted.
  const Json good = Json::parse(R"({"config": {"settings": {"language": "en"}}})");
  const auto read = CommandArgs("save_config", good).read(app_config_arg());
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().settings.language, "en");
}

TEST(CommandArgs, BytesPayloadAndMissingStateHaveTheirTexts) {
  // A binary Json payload has no keys, and the text says so instead of reporting a missing key.
  const Json bytes = Json::binary({1, 2, 3});
  EXPECT_EQ(CommandArgs("service_logs", bytes).read(string_arg("name")).error().text,
            "invalid args `name` for command `service_logs`: command service_logs expected a value for key name but "
            "the IPC call used a bytes payload");
  // This is the same text that dispatch answers when a command arrives before manage().
  EXPECT_EQ(state_not_managed_text("state", "list_services"),
            "state not managed for field `state` on command `list_services`. You must call `.manage()` before using "
            "this command");
}

}  // namespace
}  // namespace halvern
