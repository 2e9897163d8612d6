#pragma once
// The one system-bus connection to systemd's manager, shared by the commands, the change watcher
// and the stack runs.

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "core/glib_ptr.hpp"
#include "core/result.hpp"
#include "core/systemd/dbus_call.hpp"

namespace halvern {

struct SystemdClient {
  std::shared_ptr<GDBusConnection> connection;
  // Addressed to the manager object; loads no properties and connects no signals.
  std::shared_ptr<GDBusProxy> manager;
};

// Opens the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), makes the manager proxy and awaits
// Subscribe. Call inside a runtime task.
Result<SystemdClient> connect_systemd();

// The client, or dbus "No se pudo conectar con systemd".
Result<const SystemdClient*> require_client(const std::optional<SystemdClient>& client);

// A call of a manager member through the client's proxy.
MethodCall manager_call(const SystemdClient& client, const char* method, GVariant* arguments,
                        const char* reply_type, Authorization authorization = Authorization::None);

}  // namespace halvern
