/*
 * Starts a single runtime task that runs the systemd watch and emits "services-changed" with an
 * empty payload each time `watch_systemd_changes` calls back. If the watch ends with an error, it
 * is logged and the task ends.
 */
#include "src/app/change_watcher.hpp"

#include <spdlog/spdlog.h>

#include "core/systemd/client.hpp"
#include "core/systemd/watcher.hpp"
#include "src/app/application.hpp"

namespace halvern {

void spawn_change_watcher(Application& app, const SystemdClient& client) {
  // The client is captured by value and `app` by reference, so the `Application` must outlive the
  // task.
  app.runtime().spawn([&app, client] {
    const Status watched =
        watch_systemd_changes(client.connection.get(), [&app] { app.emit_event("services-changed", Json()); });
    if (!watched) {
      if (auto logger = spdlog::get("service_halvern_lib")) {
        logger->error("Se dejó de escuchar a systemd: {}", error_message(watched.error()));
      }
    }
  });
}

}  // namespace halvern
