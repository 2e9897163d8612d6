#include "core/systemd/watcher.hpp"

namespace halvern {

Status watch_systemd_changes(GDBusConnection*, const std::function<void()>&) {
  return CoreError::dbus("the change watcher is not available yet");
}

}  // namespace halvern
