/*
 * Builds the application state once at start. It connects to systemd on the runtime and waits for
 * it, creates the process monitor, registers `AppState`, then creates the tray, starts the change
 * watcher and spawns the start-on-launch stacks. A failure to reach systemd or to create the tray
 * is logged, and setup goes on without it. Last, it decides whether the window is shown.
 */
#include "src/app/setup.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_file.hpp"
#include "core/processes/process_monitor.hpp"
#include "core/stacks/tray_actions.hpp"
#include "core/systemd/client.hpp"
#include "src/app/application.hpp"
#include "src/app/change_watcher.hpp"
#include "src/app/window_events.hpp"
#include "src/shell/autostart.hpp"
#include "src/state.hpp"
#include "src/tray/tray.hpp"

namespace halvern {

namespace {

std::shared_ptr<spdlog::logger> app_logger() { return spdlog::get("service_halvern_lib"); }

std::optional<SystemdClient> connect_to_systemd(Application& app) {
  // `block_on` waits on the runtime for the connection; a failure becomes an empty optional, so
  // `AppState` is registered without a client.
  auto connected = block_on<Result<SystemdClient>>(app.runtime(), [] { return connect_systemd(); });
  if (connected) return std::move(connected).value();
  if (auto logger = app_logger()) logger->error("No se pudo conectar con systemd: {}", error_message(connected.error()));
  return std::nullopt;
}

// By place, not by id alone: of two stacks sharing an id, the one marked is the one started.
std::vector<StackPlace> start_on_launch_places(const AppConfig& config) {
  const auto places = stack_places(config.stacks);
  std::vector<StackPlace> marked;
  // `places[i]` is read alongside `config.stacks[i]`, so the places must come in the same order as
  // the stack list.
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (config.stacks[i].start_on_launch) marked.push_back(places[i]);
  }
  return marked;
}

}  // namespace

StartupConfig read_startup_config() {
  std::filesystem::path path = config_path(process_environment());
  AppConfig config = load_config(path);
  return {std::move(path), std::move(config)};
}

void setup_app(Application& app, StartupConfig startup) {
  std::optional<SystemdClient> client = connect_to_systemd(app);

  auto monitor = make_monitor_handle(ProcessMonitor::create());

  // This must come before `create_tray` and every `app.state()` below, since reading the state
  // before `manage` stops the program.
  app.manage(std::make_shared<AppState>(std::move(startup.path), std::move(monitor), std::move(client),
                                        std::move(startup.config)));

  if (const Status tray = create_tray(app); !tray) {
    if (auto logger = app_logger()) logger->warn("Bandeja del sistema no disponible: {}", tray.error().text);
  }

  // The watcher is spawned only when `require_systemd` yields a client.
  if (auto systemd = require_systemd(app.state())) spawn_change_watcher(app, *systemd.value());

  if (auto stacks = start_on_launch_places(app.state().config_copy()); !stacks.empty()) {
    // The stacks start in a runtime task, so setup returns without waiting for them; the task
    // holds `app` by reference.
    app.runtime().spawn([&app, stacks = std::move(stacks)] { start_stacks_on_launch(app, stacks); });
  }

  const auto& args = app.args();
  const bool autostarted = std::find(args.begin(), args.end(), kAutostartArgument) != args.end();
  const bool close_to_tray = app.state().config_copy().settings.close_to_tray;
  // Example: launched with `--autostart` and `close_to_tray` true, the window stays hidden; with
  // either one alone, it is shown.
  if (!(autostarted && close_to_tray)) show_main_window(app);
}

}  // namespace halvern
