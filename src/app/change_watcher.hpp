#pragma once
// The change watcher's task: "services-changed" to the page after each burst of systemd signals.

namespace halvern {

class Application;
struct SystemdClient;

// Spawns the task on the runtime; it holds its own copy of the client's handles.
void spawn_change_watcher(Application& app, const SystemdClient& client);

}  // namespace halvern
