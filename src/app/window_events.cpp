/*
 * Thin hooks that bring the main window forward and decide whether a close request becomes hiding
 * it.
 */
#include "src/app/window_events.hpp"

#include "src/app/application.hpp"
#include "src/state.hpp"

namespace halvern {

void show_main_window(Application& app) { app.show_main_window(); }

void on_second_instance(Application& app, std::vector<std::string>, std::string) { show_main_window(app); }

void on_close_requested(Application& app, WindowEvent& event) {
  if (!event.close_requested) return;
  const bool close_to_tray = app.state().config_copy().settings.close_to_tray;
  // With no tray, the close goes ahead even when `close_to_tray` is set.
  if (close_to_tray && app.tray() != nullptr) event.close_prevented = true;
}

}  // namespace halvern
