// The shell's small facilities: permissions, the bridge's wire texts, command calls, launch at
// login, window geometry and its delayed write, the logging filter and the single-instance names.
#include <gtest/gtest.h>
#include <glib.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <thread>
#include <variant>

#include "core/runtime/runtime.hpp"
#include "src/shell/autostart.hpp"
#include "src/shell/bridge.hpp"
#include "src/shell/command_call.hpp"
#include "src/shell/debounced_call.hpp"
#include "src/shell/logging.hpp"
#include "src/shell/permissions.hpp"
#include "src/shell/single_instance.hpp"
#include "src/shell/window_state.hpp"
#include "tests/shell/files.hpp"
#include "tests/support/memory_guard.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::TempDir;

// Iterates the default main context until `done` or the time (milliseconds) passed.
void pump_until(const std::function<bool()>& done, gint64 ms = 5000) {
  // The deadline is in microseconds, because g_get_monotonic_time counts in microseconds: the
  // default 5000 ms adds 5,000,000. Each iteration is non-blocking, so the loop spins rather than
  // sleeps. A `done` that never turns true simply waits out the time, and several tests use that
  // to show that nothing more arrives.
  const gint64 deadline = g_get_monotonic_time() + ms * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(Permissions, OnlyTheTableFromWindowMainOfOurOrigin) {
  const std::string page = "halvern://app/index.html";
  struct Case {
    const char* label;
    std::string uri;
    const char* dev_origin;
    const char* command;
    bool allowed;
  };
  // The origin is checked as a whole, not as a text prefix. A user-info part before the host,
  // another host, the app URI placed inside another URL's path, an empty URI and a port that
  // merely begins with 1420 are all refused.
  const Case cases[] = {
      {"main", page, "", "list_services", true},
      {"main", page, "", "service_action", true},
      {"main", page, "", "set_service_enabled", true},
      {"main", page, "", "service_details", true},
      {"main", page, "", "service_logs", true},
      {"main", page, "", "list_processes", true},
      {"main", page, "", "kill_process", true},
      {"main", page, "", "run_stack", true},
      {"main", page, "", "get_config", true},
      {"main", page, "", "save_config", true},
      {"main", page, "", "autostart:is_enabled", true},
      {"main", page, "", "autostart:enable", true},
      {"main", page, "", "autostart:disable", true},
      {"main", "halvern://app/assets/x.js?x=1#y", "", "get_config", true},
      // Not in the table: other commands, other letter case, a trailing blank, geometry commands.
      {"main", page, "", "restore_state", false},
      {"main", page, "", "Get_config", false},
      {"main", page, "", "get_config ", false},
      {"main", page, "", "", false},
      // Another window or another origin.
      {"other", page, "", "get_config", false},
      {"main", "about:blank", "", "get_config", false},
      {"main", "http://localhost:1420/", "", "get_config", false},
      {"main", "halvern://evil/index.html", "", "get_config", false},
      {"main", "halvern://app@evil/index.html", "", "get_config", false},
      {"main", "https://example.com/halvern://app/", "", "get_config", false},
      {"main", "", "", "get_config", false},
      // A development build also trusts its server, and nothing else.
      {"main", "http://localhost:1420/index.html", "http://localhost:1420", "get_config", true},
      {"main", "http://localhost:14200/", "http://localhost:1420", "get_config", false},
  };
  for (const auto& c : cases) {
    const auto refusal = refuse_call(c.label, c.uri, c.dev_origin, c.command);
    // The refusal text names the command exactly as sent, so an empty name or one with a trailing
    // blank shows up as such in the message.
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.label << " " << c.uri << " " << c.command;
    if (refusal) {
      EXPECT_EQ(*refusal, std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(Bridge, ParsesCallsAndRefusesMalformedOnes) {
  // parse_page_call returns a variant: a PageCall when the message parses, or otherwise the
  // refusal text as a std::string.
  auto call = parse_page_call(R"({"cmd":"kill_process","args":{"pid":12,"force":true}})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(call));
  EXPECT_EQ(std::get<PageCall>(call).command, "kill_process");
  EXPECT_EQ(std::get<PageCall>(call).args, Json::parse(R"({"pid":12,"force":true})"));

  // A message without an args member gets an empty object, not null.
  auto no_args = parse_page_call(R"({"cmd":"get_config"})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(no_args));
  EXPECT_EQ(std::get<PageCall>(no_args).args, Json::object());

  // Arguments that are not an object are kept: the permission check decides first.
  auto array_args = parse_page_call(R"({"cmd":"restore_state","args":[1]})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(array_args));
  EXPECT_EQ(std::get<PageCall>(array_args).args, Json::parse("[1]"));

  // There are only two refusal texts. The first is for anything that is not a JSON object. The
  // second is for an object whose cmd member is missing or is not a string.
  const std::pair<const char*, const char*> refused[] = {
      {"not json", "malformed command message"},
      {"[1,2]", "malformed command message"},
      {R"({"args":{}})", "malformed command message: no command name"},
      {R"({"cmd":7})", "malformed command message: no command name"},
  };
  for (const auto& [message, text] : refused) {
    auto parsed = parse_page_call(message);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
    EXPECT_EQ(std::get<std::string>(parsed), text);
  }
}

TEST(Bridge, EnvelopesAndEventScripts) {
  // answer_envelope puts the value under "value" when ok is true and under "error" otherwise. A
  // null value stays null, and an error may be an object or a bare string.
  EXPECT_EQ(answer_envelope({true, Json::parse(R"({"a":[1,null]})")}), R"({"ok":true,"value":{"a":[1,null]}})");
  EXPECT_EQ(answer_envelope({true, Json()}), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_envelope({false, Json::parse(R"({"kind":"dbus","message":"m"})")}),
            R"({"ok":false,"error":{"kind":"dbus","message":"m"}})");
  EXPECT_EQ(answer_envelope({false, Json("Command x not found")}), R"({"ok":false,"error":"Command x not found"})");
  // An answer written by its command goes out as written.
  EXPECT_EQ(answer_envelope({true, JsonText{R"({"b":1.50,"a":"ñ"})"}}), R"({"ok":true,"value":{"b":1.50,"a":"ñ"}})");
  // The script calls the page's dispatcher only when window.__HALVERN__ exists. The payload is
  // serialized as JSON, so quotes inside strings come out escaped.
  EXPECT_EQ(event_script("stack-finished", Json::parse(R"({"stack":"Web \"1\"","failed":[]})")),
            R"(window.__HALVERN__ && window.__HALVERN__.__dispatch("stack-finished", {"stack":"Web \"1\"","failed":[]});)");
}

// Only the first resolve or reject counts, and the later ones are dropped. The answer goes through
// the default main context, so it arrives only when the loop is pumped. That holds even though
// resolve ran on another thread and the last reference to the call was released before pumping.
TEST(CommandCall, AnsweredOnceOnTheMainThreadFromAnyThread) {
  std::vector<CommandAnswer> answers;
  {
    auto call = std::make_shared<CommandCall>("list_processes", Json::object(),
                                              [&](CommandAnswer a) { answers.push_back(std::move(a)); });
    std::thread worker([call] {
      call->resolve(Json(1));
      call->reject(Json("late"));
      call->resolve(Json(2));
    });
    worker.join();
    EXPECT_TRUE(call->answered());
  }
  pump_until([&] { return !answers.empty(); });
  // This pumps for another 200 ms with a condition that never holds, so a second answer would have
  // time to show up.
  pump_until([] { return false; }, 200);  // nothing more may arrive
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(std::get<Json>(answers[0].value), Json(1));
}

// A CommandCall destroyed without an answer rejects itself with a text that names its command.
// Here it is built and dropped on a worker thread, and the rejection still reaches the callback
// through the main loop.
TEST(CommandCall, ADroppedCallIsRejectedWithAText) {
  std::vector<CommandAnswer> answers;
  std::thread worker([&] {
    CommandCall call("run_stack", Json::object(), [&](CommandAnswer a) { answers.push_back(std::move(a)); });
  });
  worker.join();
  pump_until([&] { return !answers.empty(); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(std::get<Json>(answers[0].value), Json("command run_stack ended without an answer"));
}

// The desktop file lands under .config/autostart of the home directory given, named after the
// entry. The Comment line joins the name and a fixed text with no space between them.
TEST(Autostart, EntryTextAndFile) {
  TempDir home;
  AutostartEntry entry{"service-halvern", "/opt/halvern/service-halvern", home.path()};
  EXPECT_EQ(entry.path(), home.path() / ".config/autostart/service-halvern.desktop");
  const std::string expected =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=service-halvern\n"
      "Comment=service-halvernstartup script\nExec=/opt/halvern/service-halvern --autostart\n"
      "StartupNotify=false\nTerminal=false";
  EXPECT_EQ(entry.text(), expected);

  EXPECT_FALSE(entry.enabled());
  ASSERT_TRUE(entry.enable().ok());
  EXPECT_TRUE(entry.enabled());
  EXPECT_EQ(read_file(entry.path()), expected);
  // enable writes the whole file anew, so calling it twice leaves the same text.
  ASSERT_TRUE(entry.enable().ok());  // again: same file, not appended
  EXPECT_EQ(read_file(entry.path()), expected);
  ASSERT_TRUE(entry.disable().ok());
  EXPECT_FALSE(entry.enabled());
  // disable also succeeds when there is no file to remove.
  EXPECT_TRUE(entry.disable().ok());  // already off
}

// The Exec key read back the way a desktop reads it: the key file's string escapes, then the
// field codes ("%%" is a percent), then the quoting.
std::vector<std::string> exec_as_launched(const std::string& entry_text) {
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> argv;
  if (g_key_file_load_from_data(file, entry_text.c_str(), entry_text.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string expanded;
    // Each "%%" becomes one "%": the first is pushed and the second skipped, so "100%%/x" becomes
    // "100%/x". Other percent codes are left as they are.
    for (const char* c = exec ? exec : ""; *c; ++c) {
      expanded.push_back(*c);
      if (c[0] == '%' && c[1] == '%') ++c;
    }
    g_free(exec);
    gchar** parsed = nullptr;
    // g_shell_parse_argv then undoes the double quotes and backslash escapes. A line it cannot
    // parse yields an empty argv, which fails the comparison.
    if (g_shell_parse_argv(expanded.c_str(), nullptr, &parsed, nullptr)) {
      for (gchar** arg = parsed; *arg; ++arg) argv.emplace_back(*arg);
      g_strfreev(parsed);
    }
  }
  g_key_file_free(file);
  return argv;
}

// Each case checks the literal Exec line and also that reading it back gives the path and
// --autostart as two arguments. Plain paths, with + = , @ : _ included, stay unquoted. A blank, a
// quote, $, `, a backslash or a shell metacharacter brings double quotes, and % is doubled either
// way.
TEST(Autostart, ExecQuotesAndEscapesOnlyWhereThePathNeedsIt) {
  struct Case {
    const char* executable;
    const char* exec_line;
  };
  const Case cases[] = {
      {"/opt/halvern/service-halvern", "Exec=/opt/halvern/service-halvern --autostart"},
      {"/usr/lib/x86_64-linux-gnu/s_h.v2+1=ok,@:/bin", "Exec=/usr/lib/x86_64-linux-gnu/s_h.v2+1=ok,@:/bin --autostart"},
      {"/home/ana/Mis programas/service-halvern", "Exec=\"/home/ana/Mis programas/service-halvern\" --autostart"},
      {"/opt/100%/service-halvern", "Exec=/opt/100%%/service-halvern --autostart"},
      {"/opt/50% off/bin", "Exec=\"/opt/50%% off/bin\" --autostart"},
      {"/opt/it's/a\"b\"/c$d`e`", "Exec=\"/opt/it's/a\\\\\"b\\\\\"/c\\\\$d\\\\`e\\\\`\" --autostart"},
      {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\" --autostart"},
      {"/opt/(x)/a;b&c|d<e>f~g*h?i#j", "Exec=\"/opt/(x)/a;b&c|d<e>f~g*h?i#j\" --autostart"},
      {"/opt/tab\there/new\nline", "Exec=\"/opt/tab\\there/new\\nline\" --autostart"},
  };
  for (const auto& c : cases) {
    const AutostartEntry entry{"service-halvern", c.executable, "/home/ana"};
    const std::string text = entry.text();
    // This cuts from "Exec=" to the newline before StartupNotify. A newline inside the path is
    // written escaped, so it cannot end the cut early.
    const std::string line = text.substr(text.find("Exec="), text.find("\nStartupNotify") - text.find("Exec="));
    EXPECT_EQ(line, c.exec_line) << c.executable;
    EXPECT_EQ(exec_as_launched(text), (std::vector<std::string>{c.executable, "--autostart"})) << c.executable;
  }
}

// enable refuses an empty executable and a path it cannot write into the entry text. In both cases
// no desktop file is left behind.
TEST(Autostart, PathsThatCannotBeWrittenAreRefused) {
  TempDir home;
  EXPECT_FALSE((AutostartEntry{"service-halvern", "", home.path()}.enable().ok()));
  EXPECT_FALSE((AutostartEntry{"service-halvern", "/opt/\xff\xfe/bin", home.path()}.enable().ok()));
  EXPECT_FALSE(fs::exists(home.path() / ".config/autostart/service-halvern.desktop"));
}

// When no file exists under the name with the " (deleted)" suffix, the path comes back without the
// suffix. A file that really has that name is returned unchanged, and so is a name that is only
// "(deleted)" with no blank before it.
TEST(Autostart, ExecutableReplacedInPlaceIsStartedFromItsPath) {
  TempDir dir;
  const fs::path program = dir.path() / "service halvern";
  struct Case {
    fs::path link_target;
    fs::path expected;
  };
  // This creates the file, so the third case refers to an existing file whose name ends in "
  // (deleted)".
  std::ofstream(dir.path() / "kept (deleted)") << "x";  // a file really named so
  const Case cases[] = {
      {program, program},
      {fs::path(program.string() + " (deleted)"), program},
      {dir.path() / "kept (deleted)", dir.path() / "kept (deleted)"},
      {dir.path() / "(deleted)", dir.path() / "(deleted)"},
  };
  for (const auto& c : cases) EXPECT_EQ(executable_from_link(c.link_target), c.expected) << c.link_target;
}

// user_home_dir follows HOME and takes no notice of XDG_CONFIG_HOME.
TEST(Autostart, HomeEvenWhenXdgConfigHomeSaysOtherwise) {
  TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(user_home_dir(), home.path());
  unsetenv("XDG_CONFIG_HOME");
}

// A regular file named .config blocks the creation of .config/autostart, and enable reports that
// as an error.
TEST(Autostart, AFileInPlaceOfTheDirectoryIsAnError) {
  TempDir home;
  std::ofstream(home.path() / ".config") << "x";
  AutostartEntry entry{"service-halvern", "/bin/true", home.path()};
  EXPECT_FALSE(entry.enable().ok());
}

// The parent directory does not exist yet, so save_window_state has to create it. The file is one
// JSON object keyed by window label, indented by two spaces, with the keys in a fixed order rather
// than sorted. Loading gives back an equal geometry, negative x included.
TEST(WindowState, WrittenWithTheKeysInOrderAndReadBack) {
  TempDir dir;
  const fs::path file = dir.path() / "dev.halvern.ServiceHalvern" / ".window-state.json";
  // The aggregate's order matches the written keys: width, height, x, y, prev_x, prev_y, then the
  // flags maximized, visible, decorated and fullscreen.
  WindowGeometry g{900, 600, -20, 35, 10, 12, true, false, true, false};
  ASSERT_TRUE(save_window_state(file, "main", g).ok());
  EXPECT_EQ(read_file(file),
            "{\n  \"main\": {\n    \"width\": 900,\n    \"height\": 600,\n    \"x\": -20,\n    \"y\": 35,\n"
            "    \"prev_x\": 10,\n    \"prev_y\": 12,\n    \"maximized\": true,\n    \"visible\": false,\n"
            "    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}");
  const auto states = load_window_states(file);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main"), g);
}

TEST(WindowState, OtherWindowsAreKeptAndBadEntriesSkipped) {
  TempDir dir;
  const fs::path file = dir.path() / ".window-state.json";
  std::ofstream(file) << R"({"other":{"width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,"maximized":false,
    "visible":true,"decorated":false,"fullscreen":true},"bad":{"width":-1},"main":"x"})";
  auto states = load_window_states(file);
  // Only "other" is loaded, because "bad" has a negative width and lacks fields, and "main" is a
  // string.
  EXPECT_EQ(states.size(), 1u);
  EXPECT_TRUE(states.contains("other"));
  // Saving "main" replaces only that label and keeps the entry of the other window.
  ASSERT_TRUE(save_window_state(file, "main", WindowGeometry{}).ok());
  states = load_window_states(file);
  EXPECT_TRUE(states.contains("other"));
  EXPECT_TRUE(states.contains("main"));
}

// A missing file and truncated JSON both give an empty map instead of an error.
TEST(WindowState, MissingOrDamagedFilesRestoreNothing) {
  TempDir dir;
  EXPECT_TRUE(load_window_states(dir.path() / "none.json").empty());
  std::ofstream(dir.path() / "damaged.json") << "{\"main\": {";
  EXPECT_TRUE(load_window_states(dir.path() / "damaged.json").empty());
}

TEST(WindowState, AFileThatIsNotARegularFileRestoresNothing) {
  TempDir dir;
  const fs::path zero = dir.path() / "zero.json";
  fs::create_symlink("/dev/zero", zero);
  // /dev/zero never ends, so under a 256 MiB guard (256 << 20 bytes) the loader has to give up on
  // the link rather than read it whole.
  const MemoryGuard guard(std::uint64_t{256} << 20, "window states read from a link to /dev/zero");
  EXPECT_TRUE(load_window_states(zero).empty());
}

// XDG_CONFIG_HOME is used only when it is an absolute path. A relative or unset value falls back
// to HOME followed by .config.
TEST(WindowState, ConfigDirRule) {
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(user_config_dir(), fs::path("/xdg"));
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_EQ(user_config_dir(), fs::path("/home/u/.config"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(user_config_dir(), fs::path("/home/u/.config"));
}

// What a fresh process writes to standard error when it installs the loggers under `filter` and
// logs one record of each level from info down.
std::string log_output_with_filter(const char* filter) {
  TempDir dir;
  const fs::path err = dir.path() / "err";
  // The work runs in a forked child, so SPDLOG_LEVEL, the redirected standard error and the
  // installed loggers stay out of the test process, and each case starts with fresh loggers.
  const pid_t child = fork();
  if (child == 0) {
    if (filter) {
      setenv("SPDLOG_LEVEL", filter, 1);
    } else {
      unsetenv("SPDLOG_LEVEL");
    }
    // Standard error is written to a file that the parent reads once the child has ended. If the
    // file cannot be opened, the output reads as empty.
    if (FILE* out = std::fopen(err.c_str(), "w")) dup2(fileno(out), STDERR_FILENO);
    install_logging();
    auto logger = spdlog::get("service_halvern_lib");
    logger->info("registro info");
    logger->debug("registro debug");
    logger->flush();
    // _exit ends the child without running the atexit handlers and static destructors it copied
    // from the test process.
    _exit(0);
  }
  int status = 0;
  // The parent waits for the child, so the file is complete before it is read.
  waitpid(child, &status, 0);
  return read_file(err);
}

// Five requests made before the 50 ms wait ends give a single run. cancel drops a waiting run, and
// destroying the DebouncedCall drops it as well.
TEST(DebouncedCall, ABurstRunsOnceAfterItAndADroppedRunNever) {
  int runs = 0;
  {
    DebouncedCall call(std::chrono::milliseconds(50), [&] { ++runs; });
    for (int i = 0; i < 5; ++i) call.request();
    pump_until([&] { return runs > 0; });
    // A further 300 ms of pumping shows that no second run follows the burst.
    pump_until([] { return false; }, 300);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.pending());

    call.request();
    call.cancel();
    pump_until([] { return false; }, 300);
    EXPECT_EQ(runs, 1);

    call.request();
  }  // gone while its run waits: the run goes with it
  pump_until([] { return false; }, 300);
  EXPECT_EQ(runs, 1);
}

// Each case runs in a fresh child and counts warnings by their fixed prefix, and the valid entries
// of a filter still set the levels. With no filter, info is shown but debug is not, and an off or
// warn-level filter hides info.
TEST(Logging, InvalidFilterEntriesAreIgnoredWithAWarning) {
  const std::string warning = "warning service_halvern_lib: Filtro de registro no válido en SPDLOG_LEVEL, se ignora: ";
  struct Case {
    const char* filter;
    std::vector<std::string> warned;  // the entries named in warnings
    bool info;
    bool debug;
  };
  // A filter this long is refused whole. The warning names the entire string, its valid info part
  // included, and the default levels apply.
  const std::string too_long = "info," + std::string(600, 'x');
  // Entries are split on commas, with blanks trimmed and empty entries skipped silently. Level
  // names are matched regardless of case, as WARN shows. An entry with a logger name needs exactly
  // one equals sign and a known level after it.
  const Case cases[] = {
      {nullptr, {}, true, false},
      {"debug", {}, true, true},
      {"WARN", {}, false, false},
      {"service_halvern_lib=debug, warn,,halvern_core::config=err", {}, true, true},
      {"off", {}, false, false},
      // The valid part still applies; the invalid one is named and skipped.
      {"verbose", {"verbose"}, true, false},
      {"debug,service_halvern_lib::tray=loud", {"service_halvern_lib::tray=loud"}, true, true},
      {"error, x=, =", {"x=", "="}, false, false},
      {"service_halvern_lib=debug=1,warn", {"service_halvern_lib=debug=1"}, false, false},
      {too_long.c_str(), {too_long}, true, false},
  };
  for (const auto& c : cases) {
    const std::string out = log_output_with_filter(c.filter);
    const std::string shown = c.filter ? c.filter : "(unset)";
    std::size_t warnings = 0;
    // Each search starts one past the previous match, so every occurrence of the prefix is
    // counted.
    for (std::size_t at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1)) ++warnings;
    EXPECT_EQ(warnings, c.warned.size()) << shown << "\n" << out;
    for (const auto& entry : c.warned) {
      EXPECT_NE(out.find(warning + "\"" + entry + "\""), std::string::npos) << shown << "\n" << out;
    }
    // A record is found by its level, logger name and message, as the installed loggers lay them
    // out.
    EXPECT_EQ(out.find("info service_halvern_lib: registro info") != std::string::npos, c.info) << shown << "\n" << out;
    EXPECT_EQ(out.find("debug service_halvern_lib: registro debug") != std::string::npos, c.debug) << shown << "\n" << out;
  }
}

// The bus name appends ".SingleInstance" to the identifier. The object path starts with a slash,
// turns dots into slashes and hyphens into underscores, so a.b-c becomes /a/b_c/SingleInstance.
TEST(SingleInstance, NamesDerivedFromTheIdentifier) {
  EXPECT_EQ(single_instance_bus_name("a.b-c"), "a.b-c.SingleInstance");
  EXPECT_EQ(single_instance_object_path("a.b-c"), "/a/b_c/SingleInstance");
  EXPECT_EQ(single_instance_object_path("dev.halvern.ServiceHalvern"), "/dev/halvern/ServiceHalvern/SingleInstance");
}

}  // namespace
}  // namespace halvern
