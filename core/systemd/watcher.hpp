#pragma once
// Turns each burst of systemd's signals into one call of a callback.

#include <gio/gio.h>

#include <functional>

#include "core/result.hpp"

namespace halvern {

// Runs until the connection closes (success), or fails when the signal stream cannot be set up.
// Call inside a runtime task.
Status watch_systemd_changes(GDBusConnection* connection, const std::function<void()>& on_change);

}  // namespace halvern
