#pragma once
// The setup hook: runs once on the main thread after the hidden window exists.

namespace halvern {

class Application;

// Connects to systemd, loads the configuration, registers AppState, creates the tray, starts
// the change watcher and the start-on-launch stacks, and shows the window unless launched with
// "--autostart" while close-to-tray is on. Every failure is handled here.
void setup_app(Application& app);

}  // namespace halvern
