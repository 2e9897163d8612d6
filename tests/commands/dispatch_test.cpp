/*
 * Tests command dispatch end to end through an Application. A fixture makes a temporary directory
 * for the configuration file and registers an AppState that has no systemd client. It dispatches
 * each call and spins the GLib main context until the answer callback fires. The tests check four
 * things: bad arguments are refused with plain text, unknown names are not dispatched, commands
 * before manage() name the missing state, and handlers answer with values or with error objects
 * holding a kind and a Spanish message. The save test checks that a refused save changes neither
 * the file nor the page theme, while an accepted one updates both and the stored configuration.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/config/config_file.hpp"
#include "core/processes/process_monitor.hpp"
#include "src/app/application.hpp"
#include "src/commands/dispatch.hpp"
#include "src/state.hpp"

namespace halvern {
namespace {

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in this writable buffer, so the path is read back from
    // the same array once the call succeeds.
    char pattern[] = "/tmp/halvern-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  // remove_all also takes the service-halvern directory that a successful save creates below the
  // temporary directory.
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Registers the state as setup would: no systemd client, the given configuration.
  void manage(AppConfig config = {}) {
    // With std::nullopt in the client's place, list_services, service_details and a stack run
    // answer with the D-Bus connection error below, while the real process monitor lets
    // list_processes return live processes.
    app.manage(std::make_shared<AppState>(config_path(), make_monitor_handle(ProcessMonitor::create()), std::nullopt,
                                          std::move(config)));
  }

  // This path does not exist until a save creates it, so its absence proves that a refused save
  // wrote nothing.
  std::filesystem::path config_path() const { return directory_ / "service-halvern" / "config.json"; }

  // An answer with its value read back, whether it came as a value or as written text.
  struct Answered {
    // Mirrors the answer's ok flag; stays false when no answer came before the deadline.
    bool ok = false;
    // Text answers are parsed, so a plain-text refusal ends up as a Json string and compares equal
    // to Json(c.text).
    Json value;
  };

  // Dispatches one call and waits for its answer on the main context.
  std::optional<Answered> call(const std::string& command, Json args = Json::object()) {
    // The callback captures `answer` by reference and fills it whenever the handler answers, which
    // may be on a later main-context iteration.
    std::optional<CommandAnswer> answer;
    auto call = std::make_shared<CommandCall>(command, std::move(args),
                                              [&answer](CommandAnswer given) { answer = std::move(given); });
    // A false return means the name is not dispatched at all; returning nullopt keeps that apart
    // from an answered failure, which is what UnknownNamesAreNotHandled relies on.
    if (!dispatch_command(app, std::move(call))) return std::nullopt;
    // The deadline is 20 seconds in monotonic microseconds; iterating with FALSE does not block,
    // so the loop polls until the answer is set or time runs out.
    const auto deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(answer.has_value()) << command << " was never answered";
    // After a timeout the EXPECT above has already failed; an empty Answered (ok false, null
    // value) lets the caller's checks fail without dereferencing nothing.
    if (!answer) return Answered{};
    if (const auto* text = std::get_if<JsonText>(&answer->value)) return Answered{answer->ok, Json::parse(text->text)};
    return Answered{answer->ok, std::get<Json>(answer->value)};
  }

  // Built with default options and no state; each test calls manage() itself, except the one
  // proving what happens without it.
  Application app{AppOptions{}};
  std::filesystem::path directory_;
};

// Each case leaves exactly one argument wrong (missing, of the wrong JSON type, out of range or an
// unknown variant); the text names that argument and the command before the reader's own message.
TEST_F(Dispatch, ArgumentFailuresRejectWithPlainText) {
  manage();
  struct Case {
    const char* command;
    Json args;
    const char* text;
  };
  const Case cases[] = {
      {"service_action", Json::object(),
       "invalid args `name` for command `service_action`: command service_action missing required key name"},
      {"service_action", {{"name", "nginx.service"}, {"action", "pause"}},
       "invalid args `action` for command `service_action`: unknown variant `pause`, expected one of `start`, `stop`, `restart`"},
      {"set_service_enabled", {{"name", "nginx.service"}, {"enabled", "yes"}},
       "invalid args `enabled` for command `set_service_enabled`: invalid type: string \"yes\", expected a boolean"},
      {"service_details", {{"name", 5}},
       "invalid args `name` for command `service_details`: invalid type: integer `5`, expected a string"},
      {"service_logs", {{"name", "nginx.service"}, {"lines", -1}},
       "invalid args `lines` for command `service_logs`: invalid value: integer `-1`, expected u32"},
      {"service_logs", {{"name", "nginx.service"}},
       "invalid args `lines` for command `service_logs`: command service_logs missing required key lines"},
      {"kill_process", {{"pid", "5"}, {"force", false}},
       "invalid args `pid` for command `kill_process`: invalid type: string \"5\", expected u32"},
      {"kill_process", {{"pid", 5}},
       "invalid args `force` for command `kill_process`: command kill_process missing required key force"},
      {"run_stack", {{"action", "start"}},
       "invalid args `id` for command `run_stack`: command run_stack missing required key id"},
      {"run_stack", {{"id", "web"}, {"action", "pause"}},
       "invalid args `action` for command `run_stack`: unknown variant `pause`, expected one of `start`, `stop`, `restart`"},
      {"run_stack", {{"id", "web"}, {"action", "start"}, {"sameIdBefore", "1"}},
       "invalid args `sameIdBefore` for command `run_stack`: invalid type: string \"1\", expected u32"},
      {"save_config", Json::object(),
       "invalid args `config` for command `save_config`: command save_config missing required key config"},
      {"save_config", {{"config", {{"stacks", {{{"id", "a"}, {"name", "A"}, {"units", Json::array()}}}}}}},
       "invalid args `config` for command `save_config`: missing field `color`"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->value, Json(c.text)) << c.command;
  }
  // The last two cases are save_config refusals, so config.json must still not exist after the
  // loop.
  EXPECT_FALSE(std::filesystem::exists(config_path())) << "a refused save writes nothing";
}

TEST_F(Dispatch, UnknownNamesAreNotHandled) {
  manage();
  // Names that differ from a real command only by a letter, case or a trailing space must be
  // unhandled, not answered with an error.
  for (const char* name : {"list_service", "List_services", "list_services ", "restore_state"}) {
    EXPECT_FALSE(call(name).has_value()) << name;
  }
}

TEST_F(Dispatch, CommandsBeforeSetupSayTheStateIsNotManaged) {
  // No manage() call here: the handler reports the missing state as a failure text.
  auto answer = call("get_config");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, Json("state not managed for field `state` on command `get_config`. You must call "
                                "`.manage()` before using this command"));
}

TEST_F(Dispatch, BodiesAnswerValuesAndErrorObjects) {
  AppConfig config;
  // Fields in order: id, name, color, units, startOnLaunch; the dump below shows the settings
  // defaults that fill the rest.
  config.stacks.push_back({"web", "Web", "#22c55e", {"nginx.service"}, false});
  manage(config);

  auto stored = call("get_config");
  ASSERT_TRUE(stored && stored->ok);
  EXPECT_EQ(stored->value.dump(),
            R"({"favorites":[],"stacks":[{"id":"web","name":"Web","color":"#22c55e","units":["nginx.service"],)"
            R"("startOnLaunch":false}],"settings":{"theme":"system","language":"","closeToTray":false}})");

  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"list_services", Json::object(),
       R"({"kind":"dbus","message":"Error de D-Bus: No se pudo conectar con systemd"})"},
      {"service_details", {{"name", "not a unit"}},
       R"({"kind":"dbus","message":"Error de D-Bus: No se pudo conectar con systemd"})"},
      {"run_stack", {{"id", "x"}, {"action", "start"}},
       R"({"kind":"stackNotFound","message":"No existe el stack «x»"})"},
      {"run_stack", {{"id", "web"}, {"action", {{"stop", nullptr}}}},
       R"({"kind":"dbus","message":"Error de D-Bus: No se pudo conectar con systemd"})"},
      // Only one stack has the id "web": there is none with one such stack before it.
      {"run_stack", {{"id", "web"}, {"action", "start"}, {"sameIdBefore", 1}},
       R"({"kind":"stackNotFound","message":"No existe el stack «web»"})"},
      {"run_stack", {{"id", "web"}, {"action", "start"}, {"sameIdBefore", 0}},
       R"({"kind":"dbus","message":"Error de D-Bus: No se pudo conectar con systemd"})"},
      {"kill_process", {{"pid", 1}, {"force", false}},
       R"({"kind":"processPermission","message":"No hay permisos para enviar la señal al proceso 1"})"},
      {"service_logs", {{"name", "nginx"}, {"lines", 10}},
       R"({"kind":"invalidUnit","message":"Nombre de unidad no válido: «nginx»"})"},
      {"save_config", {{"config", {{"favorites", {"nginx"}}}}},
       R"({"kind":"invalidUnit","message":"Nombre de unidad no válido: «nginx»"})"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->value.dump(), c.error) << c.command;
  }

  // Process listing uses the real monitor, so it works without a systemd client.
  auto snapshot = call("list_processes");
  ASSERT_TRUE(snapshot && snapshot->ok);
  EXPECT_FALSE(snapshot->value["processes"].empty());
}

TEST_F(Dispatch, SaveConfigWritesTheFileAndReplacesTheConfigurationInMemory) {
  manage();
  // The page theme changes only when a save succeeds, so the refused call below must leave
  // "light".
  app.set_page_theme("light");
  // Refused: nothing changes, the theme a reloaded page starts in neither.
  auto refused = call("save_config", {{"config", {{"favorites", {"nginx"}}, {"settings", {{"theme", "dark"}}}}}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(app.page_theme(), "light");

  // The unknown key "extra" is ignored, and every favorite is now a valid unit name.
  auto saved = call("save_config", {{"config", {{"favorites", {"nginx.service"}}, {"extra", 1},
                                                {"settings", {{"theme", "dark"}}}}}});
  ASSERT_TRUE(saved && saved->ok);
  // A successful save answers null.
  EXPECT_EQ(saved->value, Json(nullptr));
  EXPECT_EQ(load_config(config_path()).favorites, std::vector<std::string>{"nginx.service"});
  // get_config ignores arguments it does not read.
  auto stored = call("get_config", {{"ignored", true}});
  ASSERT_TRUE(stored && stored->ok);
  EXPECT_EQ(stored->value["favorites"], Json::array({"nginx.service"}));
  EXPECT_EQ(app.page_theme(), "dark");
}

}  // namespace
}  // namespace halvern
