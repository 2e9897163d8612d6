/*
 * Guards the shared configuration with one mutex: readers get copies and writers replace the whole
 * value, so no reference into it outlives the lock.
 */
#include "src/state.hpp"

#include <algorithm>

namespace halvern {

AppState::AppState(std::filesystem::path path, std::shared_ptr<MonitorHandle> monitor,
                   std::optional<SystemdClient> client, AppConfig config)
    : config_path(std::move(path)),
      process_monitor(std::move(monitor)),
      systemd_client(std::move(client)),
      current_config_(std::move(config)) {}

AppConfig AppState::config_copy() const {
  std::lock_guard lock(config_mutex_);
  // Stacks go through clone_stacks, while favorites and settings are copied directly.
  return AppConfig{current_config_.favorites, clone_stacks(current_config_.stacks), current_config_.settings};
}

void AppState::replace_config(AppConfig config) {
  std::lock_guard lock(config_mutex_);
  current_config_ = std::move(config);
}

std::optional<Stack> AppState::find_stack(const StackPlace& place) const {
  std::lock_guard lock(config_mutex_);
  const Stack* found = halvern::find_stack(current_config_.stacks, place);
  if (!found) return std::nullopt;
  // The stack is copied while the lock is still held, since `found` points into current_config_.
  return *found;
}

Result<const SystemdClient*> require_systemd(const AppState& state) { return require_client(state.systemd_client); }

}  // namespace halvern
