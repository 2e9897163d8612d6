#pragma once
// The one shared state of the running program, registered by setup and borrowed by every
// command, the tray and the close handler.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/config/records.hpp"
#include "core/processes/process_monitor.hpp"
#include "core/result.hpp"
#include "core/systemd/client.hpp"

namespace halvern {

struct AppState {
  std::filesystem::path config_path;
  std::shared_ptr<MonitorHandle> process_monitor;
  std::optional<SystemdClient> systemd_client;  // set once by setup, never replaced

  AppState(std::filesystem::path path, std::shared_ptr<MonitorHandle> monitor,
           std::optional<SystemdClient> client, AppConfig config);

  // The configuration lock is held only for these copies and the replacement, never across
  // a wait, a D-Bus call, file I/O or a call into the window or the tray.
  AppConfig config_copy() const;
  void replace_config(AppConfig config);
  // A copy of the stack at that place.
  std::optional<Stack> find_stack(const StackPlace& place) const;

 private:
  mutable std::mutex config_mutex_;
  AppConfig current_config_;
};

// The client, or dbus "No se pudo conectar con systemd".
Result<const SystemdClient*> require_systemd(const AppState& state);

}  // namespace halvern
