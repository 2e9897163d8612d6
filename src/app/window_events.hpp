#pragma once
// The rules of the main window: bringing it forward, a second launch, and close-to-tray.

#include <string>
#include <vector>

namespace halvern {

class Application;
struct WindowEvent;

// Unminimize, show, focus; from any thread (carried out on the main thread).
void show_main_window(Application& app);
// The single-instance callback: brings the window forward; the arguments are not used.
void on_second_instance(Application& app, std::vector<std::string> args, std::string cwd);
// Close requests hide the window instead when close-to-tray is on and the tray exists.
void on_close_requested(Application& app, WindowEvent& event);

}  // namespace halvern
