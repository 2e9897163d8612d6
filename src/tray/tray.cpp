/*
 * Builds the tray menu from a copy of the configuration and routes its item ids back to actions.
 * Each stack gets a start and a stop entry whose id is a prefix plus the stack id, tagged with how
 * many earlier stacks share that id. A chosen entry is parsed back into a request, and its unit
 * action is spawned on the application's runtime. refresh_tray_menu rebuilds the menu in place,
 * and create_tray installs the tray only once its indicator has been created.
 */
#include "src/tray/tray.hpp"

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

#include "core/config/records.hpp"
#include "core/stacks/tray_actions.hpp"
#include "core/unit_action.hpp"
#include "src/app/application.hpp"
#include "src/state.hpp"

namespace halvern {

namespace {

constexpr std::string_view kTrayId = "main";
constexpr std::string_view kTooltip = "Service Halvern";
constexpr std::string_view kStartPrefix = "stack:start:";
constexpr std::string_view kStopPrefix = "stack:stop:";

struct MenuTexts {
  std::string_view show;
  std::string_view start;
  std::string_view stop;
  std::string_view quit;
};

constexpr MenuTexts kSpanish{"Abrir Service Halvern", "▶  Iniciar", "■  Detener", "Salir"};
constexpr MenuTexts kEnglish{"Open Service Halvern", "▶  Start", "■  Stop", "Quit"};

TrayMenuEntry item(std::string id, std::string label, std::size_t same_id_before = 0) {
  return {std::move(id), std::move(label), false, same_id_before};
}
TrayMenuEntry separator() { return {{}, {}, true}; }

}  // namespace

std::optional<TrayStackRequest> parse_tray_stack_item(std::string_view id) {
  bool start = true;
  if (id.starts_with(kStartPrefix)) {
    start = true;
  } else if (id.starts_with(kStopPrefix)) {
    start = false;
  } else {
    return std::nullopt;
  }
  // Only the first two colons are looked for, so for "stack:start:db:1" the stack id is "db:1".
  const auto first = id.find(':');
  const auto second = id.find(':', first + 1);
  return TrayStackRequest{std::string(id.substr(second + 1)), start};
}

TrayMenu tray_menu_for(const AppConfig& config) {
  // "en" picks English; every other language, empty included, gets Spanish.
  const MenuTexts& texts = config.settings.language == "en" ? kEnglish : kSpanish;
  TrayMenu menu;
  menu.entries.push_back(item("show", std::string(texts.show)));
  menu.entries.push_back(separator());
  const auto places = stack_places(config.stacks);
  // `places` is indexed in step with config.stacks, and same_id_before tells apart stacks that
  // share an id. With two stacks the menu has eight entries: open, separator, two start/stop
  // pairs, separator, quit.
  for (std::size_t i = 0; i < config.stacks.size(); ++i) {
    const Stack& stack = config.stacks[i];
    const std::size_t before = places[i].same_id_before;
    menu.entries.push_back(item(std::string(kStartPrefix) + stack.id, std::string(texts.start) + " " + stack.name, before));
    menu.entries.push_back(item(std::string(kStopPrefix) + stack.id, std::string(texts.stop) + " " + stack.name, before));
  }
  if (!config.stacks.empty()) menu.entries.push_back(separator());
  menu.entries.push_back(item("quit", std::string(texts.quit)));
  return menu;
}

TrayMenu build_tray_menu(Application& app) { return tray_menu_for(app.state().config_copy()); }

void on_tray_menu_event(Application& app, const TrayMenuEntry& entry) {
  const std::string& id = entry.id;
  if (id == "show") {
    app.show_main_window();
    return;
  }
  if (id == "quit") {
    app.exit(0);
    return;
  }
  auto request = parse_tray_stack_item(id);
  if (!request) return;
  const UnitAction action = request->start ? UnitAction::Start : UnitAction::Stop;
  // The menu is rebuilt after every save, so the entry's place names the stack it was built for.
  app.runtime().spawn([&app, stack = StackPlace{std::move(request->stack_id), entry.same_id_before}, action] {
    run_tray_stack_action(app, stack, action);
  });
}

void refresh_tray_menu(Application& app) {
  TrayIndicator* tray = app.tray();
  if (!tray) return;
  const Status set = tray->set_menu(build_tray_menu(app));
  // A failed update only logs a warning, and only when that logger is registered.
  if (!set) {
    if (auto logger = spdlog::get("service_halvern_lib::tray")) {
      logger->warn("No se pudo actualizar el menú de la bandeja: {}", set.error().text);
    }
  }
}

Status create_tray(Application& app) {
  auto indicator = app.make_tray_indicator();
  if (!indicator) return indicator.error();
  std::unique_ptr<TrayIndicator> tray = std::move(indicator).value();
  const Status created = tray->create(kTrayId, kTooltip, app.icon_rgba(), build_tray_menu(app),
                                      [&app](const TrayMenuEntry& entry) { on_tray_menu_event(app, entry); });
  if (!created) return created;
  // The tray is kept only after create succeeds; on failure the indicator is destroyed along with
  // `tray`.
  app.set_tray(std::move(tray));
  return {};
}

}  // namespace halvern
