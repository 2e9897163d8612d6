#pragma once
// The setup hook: runs once on the main thread after the hidden window exists.

#include <filesystem>

#include "core/config/records.hpp"

namespace halvern {

class Application;

// The configuration file as read at start, once: before the window is created, since the
// page's first frame is painted in its theme, and then taken over by setup.
struct StartupConfig {
  std::filesystem::path path;
  AppConfig config;
};

// Reads config.json from its usual place; never fails (load_config).
StartupConfig read_startup_config();

// Connects to systemd, takes the configuration read at start, registers AppState, creates the
// tray, starts the change watcher and the start-on-launch stacks, and shows the window unless
// launched with "--autostart" while close-to-tray is on. Every failure is handled here.
void setup_app(Application& app, StartupConfig startup);

}  // namespace halvern
