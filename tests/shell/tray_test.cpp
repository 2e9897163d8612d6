// The tray menu through a fake indicator: ids and labels in both languages, the handler, the
// refresh after a save and the failures.
#include <gtest/gtest.h>
#include <glib.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>
#include <tuple>

#include "src/app/application.hpp"
#include "src/app/window_events.hpp"
#include "src/shell/logging.hpp"
#include "src/state.hpp"
#include "src/tray/tray.hpp"

namespace halvern {
namespace {

// Records what the shell asks of the tray facility.
struct Recording {
  // Counted before the failure check, so a refused create still counts as a call.
  int creates = 0;
  std::string id;
  std::string tooltip;
  std::size_t icon_bytes = 0;
  // Every menu the fake accepted, in order: the first from create, each later one from set_menu. A
  // refused call adds nothing, so the size tells how many menus were taken.
  std::vector<TrayMenu> menus;
  // Kept from create so a test can call it as if a menu item had been clicked.
  TrayIndicator::ActivateHandler activate;
  // When set, create returns an error before recording anything, so the tray stays absent.
  bool fail_create = false;
  bool fail_set_menu = false;
};

// Holds the Recording through a shared pointer, so the test still reads it after the application
// owns the indicator.
class FakeIndicator final : public TrayIndicator {
 public:
  explicit FakeIndicator(std::shared_ptr<Recording> log) : log_(std::move(log)) {}
  Status create(std::string_view id, std::string_view tooltip, const std::vector<unsigned char>& icon,
                const TrayMenu& menu, ActivateHandler on_activate) override {
    ++log_->creates;
    if (log_->fail_create) return CoreError::io("no watcher");
    log_->id = id;
    log_->tooltip = tooltip;
    log_->icon_bytes = icon.size();
    log_->menus.push_back(menu);
    log_->activate = std::move(on_activate);
    return {};
  }
  Status set_menu(const TrayMenu& menu) override {
    // Refuses without pushing, which is how ARefusedMenuIsLoggedAndTheOldOneStays sees the menu
    // count stay at one.
    if (log_->fail_set_menu) return CoreError::io("menu refused");
    log_->menus.push_back(menu);
    return {};
  }

 private:
  std::shared_ptr<Recording> log_;
};

// Only the id and the name vary between stacks; the colour and the remaining fields are the same
// for all.
Stack stack(std::string id, std::string name) { return Stack{std::move(id), std::move(name), "#112233", {}, false}; }

AppConfig config_with(std::string language, std::vector<Stack> stacks) {
  AppConfig config;
  config.settings.language = std::move(language);
  config.stacks = std::move(stacks);
  return config;
}

// Flattens a menu to (id, label) pairs, writing each separator as "---" whatever its id, so whole
// menus compare as plain vectors.
std::vector<std::pair<std::string, std::string>> rows(const TrayMenu& menu) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : menu.entries) out.emplace_back(e.separator ? "---" : e.id, e.label);
  return out;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(TrayMenu, SpanishAndEnglishTexts) {
  const std::vector<Stack> stacks{stack("web", "Web"), stack("db", "Datos")};
  const Rows spanish{{"show", "Abrir Service Halvern"},
                     {"---", ""},
                     {"stack:start:web", "▶  Iniciar Web"},
                     {"stack:stop:web", "■  Detener Web"},
                     {"stack:start:db", "▶  Iniciar Datos"},
                     {"stack:stop:db", "■  Detener Datos"},
                     {"---", ""},
                     {"quit", "Salir"}};
  const Rows english{{"show", "Open Service Halvern"},
                     {"---", ""},
                     {"stack:start:web", "▶  Start Web"},
                     {"stack:stop:web", "■  Stop Web"},
                     {"stack:start:db", "▶  Start Datos"},
                     {"stack:stop:db", "■  Stop Datos"},
                     {"---", ""},
                     {"quit", "Quit"}};
  // Only the exact tag "en" gives English; the empty tag, "es", upper-case "EN", "en-US" and an
  // unknown "fr" all fall back to Spanish.
  EXPECT_EQ(rows(tray_menu_for(config_with("en", stacks))), english);
  for (const char* language : {"", "es", "EN", "en-US", "fr"}) {
    EXPECT_EQ(rows(tray_menu_for(config_with(language, stacks))), spanish) << language;
  }
}

TEST(TrayMenu, WithoutStacksAndWithOddStacks) {
  // With no stacks only one separator remains, between show and quit.
  EXPECT_EQ(rows(tray_menu_for(config_with("es", {}))),
            (Rows{{"show", "Abrir Service Halvern"}, {"---", ""}, {"quit", "Salir"}}));
  // An id holding a colon is kept whole in the item id, an empty name leaves the label ending in a
  // space, and an empty id gives the bare prefix "stack:start:"; index 2 is the first stack item
  // after show and the separator.
  const auto menu = tray_menu_for(config_with("es", {stack("a:b", ""), stack("", "Sin id")}));
  EXPECT_EQ(rows(menu)[2], (std::pair<std::string, std::string>{"stack:start:a:b", "▶  Iniciar "}));
  EXPECT_EQ(rows(menu)[3], (std::pair<std::string, std::string>{"stack:stop:a:b", "■  Detener "}));
  EXPECT_EQ(rows(menu)[4], (std::pair<std::string, std::string>{"stack:start:", "▶  Iniciar Sin id"}));
}

// Two stacks may share an id, and so their item ids: each item also carries how many stacks
// before its own share that id, which is what the handler runs by.
TEST(TrayMenu, StacksSharingAnIdAreToldApartByPlace) {
  const auto menu = tray_menu_for(config_with("es", {stack("dup", "Dup A"), stack("web", "Web"), stack("dup", "Dup B")}));
  std::vector<std::tuple<std::string, std::string, std::size_t>> items;
  for (const auto& e : menu.entries) {
    // Only stack items are kept; show, quit and separators carry no stack.
    if (e.id.starts_with("stack:")) items.emplace_back(e.id, e.label, e.same_id_before);
  }
  using Item = std::tuple<std::string, std::string, std::size_t>;
  // Dup B has one earlier stack with id "dup", so both its items carry 1; Web and Dup A have none
  // before them.
  EXPECT_EQ(items, (std::vector<Item>{{"stack:start:dup", "▶  Iniciar Dup A", 0}, {"stack:stop:dup", "■  Detener Dup A", 0},
                                      {"stack:start:web", "▶  Iniciar Web", 0}, {"stack:stop:web", "■  Detener Web", 0},
                                      {"stack:start:dup", "▶  Iniciar Dup B", 1}, {"stack:stop:dup", "■  Detener Dup B", 1}}));
}

TEST(TrayMenu, StackItemIds) {
  struct Case {
    const char* id;
    std::optional<std::string> stack;
    bool start;
  };
  // Everything after "stack:start:" or "stack:stop:" is the stack id, further colons and the empty
  // text included. Without the second colon, with another letter case, or with any other id there
  // is no request, and the start flag of those rows is never checked.
  const Case cases[] = {
      {"stack:start:web", "web", true}, {"stack:stop:web", "web", false}, {"stack:start:a:b", "a:b", true},
      {"stack:stop:", "", false},       {"stack:stop", std::nullopt, false}, {"stack:start", std::nullopt, true},
      {"Stack:start:web", std::nullopt, true}, {"show", std::nullopt, true}, {"", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto request = parse_tray_stack_item(c.id);
    ASSERT_EQ(request.has_value(), c.stack.has_value()) << c.id;
    if (!request) continue;
    EXPECT_EQ(request->stack_id, *c.stack) << c.id;
    EXPECT_EQ(request->start, c.start) << c.id;
  }
}

class TrayWithApp : public ::testing::Test {
 protected:
  // Logging is installed before the application, so the tray's named logger exists when
  // ARefusedMenuIsLoggedAndTheOldOneStays fetches it and asserts it is there.
  void SetUp() override {
    install_logging();
    log_ = std::make_shared<Recording>();
    AppOptions options;
    // Each call of the factory wraps the fixture's one Recording, so log_ sees whatever the
    // application asks of its tray.
    options.tray_factory = [log = log_]() -> Result<std::unique_ptr<TrayIndicator>> {
      return std::unique_ptr<TrayIndicator>(std::make_unique<FakeIndicator>(log));
    };
    app_ = std::make_unique<Application>(std::move(options));
    // One Spanish stack "web", so the first menu built has "▶  Iniciar Web" at row 2.
    app_->manage(std::make_shared<AppState>("/nonexistent/config.json", nullptr, std::nullopt,
                                            config_with("es", {stack("web", "Web")})));
  }

  std::shared_ptr<Recording> log_;
  std::unique_ptr<Application> app_;
};

TEST_F(TrayWithApp, CreatedWithIdTooltipAndMenu) {
  ASSERT_TRUE(create_tray(*app_).ok());
  EXPECT_NE(app_->tray(), nullptr);
  EXPECT_EQ(log_->id, "main");
  EXPECT_EQ(log_->tooltip, "Service Halvern");
  ASSERT_EQ(log_->menus.size(), 1u);
  EXPECT_EQ(rows(log_->menus[0])[2].second, "▶  Iniciar Web");
}

TEST_F(TrayWithApp, RefreshFollowsTheSavedConfiguration) {
  ASSERT_TRUE(create_tray(*app_).ok());
  // The saved configuration changes the language and the stack's name; the refresh builds the
  // second menu from it through set_menu.
  app_->state().replace_config(config_with("en", {stack("web", "Front")}));
  refresh_tray_menu(*app_);
  ASSERT_EQ(log_->menus.size(), 2u);
  EXPECT_EQ(rows(log_->menus[1]),
            (Rows{{"show", "Open Service Halvern"}, {"---", ""}, {"stack:start:web", "▶  Start Front"},
                  {"stack:stop:web", "■  Stop Front"}, {"---", ""}, {"quit", "Quit"}}));
}

TEST_F(TrayWithApp, ARefusedMenuIsLoggedAndTheOldOneStays) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto logger = spdlog::get("service_halvern_lib::tray");
  ASSERT_NE(logger, nullptr);
  // The extra sink copies the tray logger's output into out. It is popped again before out goes
  // out of scope, so the logger never writes to a destroyed stream.
  logger->sinks().push_back(sink);
  ASSERT_TRUE(create_tray(*app_).ok());
  log_->fail_set_menu = true;
  refresh_tray_menu(*app_);
  logger->sinks().pop_back();
  EXPECT_EQ(log_->menus.size(), 1u);
  // The logged line is the Spanish text followed by the indicator's error message.
  EXPECT_NE(out.str().find("No se pudo actualizar el menú de la bandeja: menu refused"), std::string::npos)
      << out.str();
}

TEST_F(TrayWithApp, WithoutATrayNothingHappens) {
  log_->fail_create = true;
  // A failed create leaves no tray, and a refresh with no tray never reaches set_menu, so no menu
  // is recorded.
  EXPECT_FALSE(create_tray(*app_).ok());
  EXPECT_EQ(app_->tray(), nullptr);
  refresh_tray_menu(*app_);  // no tray: nothing set, nothing logged
  EXPECT_TRUE(log_->menus.empty());
}

TEST_F(TrayWithApp, QuitEndsWithStatusZeroAndUnknownIdsAreIgnored) {
  ASSERT_TRUE(create_tray(*app_).ok());
  // Work started by the handler runs by draining the default GLib context without blocking until
  // nothing is pending; only then is the exit request read.
  log_->activate({"unknown", ""});
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(app_->requested_exit(), std::nullopt);
  // "stack:stop" lacks the second colon a stack item needs, so it is ignored like "unknown"; only
  // "quit" sets the exit status 0.
  log_->activate({"stack:stop", ""});
  log_->activate({"quit", ""});
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(app_->requested_exit(), std::optional<int>(0));
}

TEST_F(TrayWithApp, CloseRequestsHideOnlyWithCloseToTrayAndATray) {
  struct Case {
    bool close_to_tray;
    bool tray;
    bool prevented;
  };
  // Four combinations: the close is prevented only when close_to_tray is set and the tray was
  // created.
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    // A fresh Recording for each case, so fail_create does not carry over from the case before.
    log_ = std::make_shared<Recording>();
    log_->fail_create = !c.tray;
    AppOptions options;
    options.tray_factory = [log = log_]() -> Result<std::unique_ptr<TrayIndicator>> {
      return std::unique_ptr<TrayIndicator>(std::make_unique<FakeIndicator>(log));
    };
    Application app(std::move(options));
    AppConfig config;
    config.settings.close_to_tray = c.close_to_tray;
    app.manage(std::make_shared<AppState>("/nonexistent/config.json", nullptr, std::nullopt, config));
    (void)create_tray(app);
    WindowEvent close{"main", true, false};
    on_close_requested(app, close);
    EXPECT_EQ(close.close_prevented, c.prevented) << c.close_to_tray << c.tray;
    // An event with its second field false is never prevented, whatever the settings.
    WindowEvent other{"main", false, false};
    on_close_requested(app, other);
    EXPECT_FALSE(other.close_prevented);
  }
}

}  // namespace
}  // namespace halvern
