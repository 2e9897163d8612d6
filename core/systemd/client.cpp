#include "core/systemd/client.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/runtime/runtime.hpp"
#include "core/systemd/bus.hpp"

namespace halvern {
namespace {

// An asynchronous GIO constructor awaited on the task's context.
template <class T>
struct Construction {
  bool done = false;
  T* object = nullptr;
  ErrorPtr error;
};

void on_connection(GObject*, GAsyncResult* result, gpointer data) {
  auto& construction = *static_cast<Construction<GDBusConnection>*>(data);
  ErrorSlot error;
  construction.object = g_dbus_connection_new_for_address_finish(result, error.out());
  construction.error = error.take();
  construction.done = true;
}

void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
  auto& construction = *static_cast<Construction<GDBusProxy>*>(data);
  ErrorSlot error;
  construction.object = g_dbus_proxy_new_finish(result, error.out());
  construction.error = error.take();
  construction.done = true;
}

std::string system_bus_address() {
  const char* value = g_getenv(bus::kSystemBusAddressVariable);
  if (value != nullptr && g_utf8_validate(value, -1, nullptr)) return value;
  return bus::kDefaultSystemBusAddress;
}

}  // namespace

Result<SystemdClient> connect_systemd() {
  const std::string address = system_bus_address();
  // A set but unusable address fails here; the default is not tried instead.
  ErrorSlot invalid;
  if (!g_dbus_is_supported_address(address.c_str(), invalid.out())) return map_dbus_error(invalid.get());

  // Both constructions are awaited to the end, so their state may live on this frame.
  Construction<GDBusConnection> opening;
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, on_connection, &opening);
  await_until([&] { return opening.done; });
  if (opening.object == nullptr) return map_dbus_error(opening.error.get());
  auto connection = share_gobject(opening.object);
  // A lost bus must not end the program: everything that needs systemd reports it instead.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);

  Construction<GDBusProxy> making;
  g_dbus_proxy_new(connection.get(),
                   static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS |
                                                G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
                   nullptr, bus::kSystemdName, bus::kManagerPath, bus::kManagerInterface, nullptr, on_proxy, &making);
  await_until([&] { return making.done; });
  if (making.object == nullptr) return map_dbus_error(making.error.get());
  SystemdClient client{connection, share_gobject(making.object)};

  // Without it systemd sends no job or unit signals; there is no client without it.
  auto subscribed = call_and_map(connection.get(), manager_call(client, bus::kSubscribe, nullptr, "()"));
  if (!subscribed) return subscribed.error();
  return client;
}

Result<const SystemdClient*> require_client(const std::optional<SystemdClient>& client) {
  if (!client) return CoreError::dbus("No se pudo conectar con systemd");
  return &*client;
}

MethodCall manager_call(const SystemdClient& client, const char* method, GVariant* arguments, const char* reply_type,
                        Authorization authorization) {
  GDBusProxy* manager = client.manager.get();
  return MethodCall{g_dbus_proxy_get_name(manager),
                    g_dbus_proxy_get_object_path(manager),
                    g_dbus_proxy_get_interface_name(manager),
                    method,
                    arguments,
                    reply_type,
                    authorization};
}

}  // namespace halvern
