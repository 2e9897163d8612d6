/*
 * Decides at start whether this launch is the session's first. It registers the ExecuteCallback
 * object, then asks the bus daemon for the name with queuing refused. acquire leaves the role
 * Unguarded at any failed step and sets First when the name is granted. Otherwise it unregisters,
 * sends its arguments and directory to the owner as a one-way message and sets Second. The owner
 * dispatches each call through handle_method_call to the callback stored in the SingleInstance,
 * whose address is GDBus user data, so the object must stay alive while registered.
 */
#include "src/shell/single_instance.hpp"

#include <algorithm>

#include "core/glib_ptr.hpp"

namespace halvern {

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg name='argv' type='as' direction='in'/>"
    "<arg name='cwd' type='s' direction='in'/></method>"
    "</interface></node>";

// Per the D-Bus specification the flag 4 asks RequestName not to queue this caller, and replies 1
// and 4 mean the caller now is, or already was, the primary owner; the flag and the reply share a
// value but not a meaning.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::string working_directory() {
  GCharPtr cwd(g_get_current_dir());
  // An empty directory is sent when the current directory cannot be read or is not UTF-8, since a
  // D-Bus string must be valid UTF-8.
  if (!cwd || !g_utf8_validate(cwd.get(), -1, nullptr)) return {};
  return cwd.get();
}

VariantPtr string_array(const std::vector<std::string>& values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& value : values) {
    // Arguments that are not UTF-8 cannot travel in a D-Bus string; they are made valid.
    GCharPtr valid(g_utf8_make_valid(value.c_str(), static_cast<gssize>(value.size())));
    g_variant_builder_add(&builder, "s", valid.get());
  }
  // Sinking the builder's floating result gives the VariantPtr a full reference it can drop.
  return VariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

void handle_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* callback = static_cast<SingleInstance::Callback*>(user_data);
  // Any other method or argument shape gets a D-Bus error reply and never reaches the callback.
  if (g_strcmp0(method, "ExecuteCallback") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
    return;
  }
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  // "&s" borrows the strings from `parameters`, so each is copied into a std::string before this
  // call returns.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> args;
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) args.emplace_back(arg);
  g_variant_iter_free(iter);
  std::string directory = cwd ? cwd : "";
  // The empty reply goes out before the callback runs, so a caller that does wait for a reply is
  // not held up by it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (*callback) (*callback)(std::move(args), std::move(directory));
}

const GDBusInterfaceVTable kVTable = {handle_method_call, nullptr, nullptr, {}};

}  // namespace

std::string single_instance_bus_name(const std::string& identifier) { return identifier + ".SingleInstance"; }

// For the identifier "a.b-c" the bus name is "a.b-c.SingleInstance" and the path
// "/a/b_c/SingleInstance", because object paths allow neither dots nor dashes.
std::string single_instance_object_path(const std::string& identifier) {
  std::string path = "/";
  path += single_instance_bus_name(identifier);
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return path;
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& identifier,
                                                        const std::vector<std::string>& args, Callback callback) {
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  guard->callback_ = std::move(callback);
  guard->bus_name_ = single_instance_bus_name(identifier);
  const std::string path = single_instance_object_path(identifier);

  guard->connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!guard->connection_) return guard;  // no session bus: an unguarded instance

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The object is registered before the name is requested, so a call that arrives as soon as the
  // name is granted already finds it.
  guard->registration_ = g_dbus_connection_register_object(guard->connection_, path.c_str(), node->interfaces[0],
                                                           &kVTable, &guard->callback_, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (guard->registration_ == 0) return guard;

  VariantPtr reply(g_dbus_connection_call_sync(
      guard->connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", guard->bus_name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  if (!reply) return guard;
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  // Any other reply, such as the name existing under another owner, makes this launch the second
  // one.
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    guard->role_ = Role::First;
    return guard;
  }

  // Someone else owns the name: hand over our arguments. No reply is awaited, so a first
  // instance that is busy (its setup waits for systemd) does not hold this launch up.
  g_dbus_connection_unregister_object(guard->connection_, guard->registration_);
  guard->registration_ = 0;
  GObjectPtr<GDBusMessage> call(
      g_dbus_message_new_method_call(guard->bus_name_.c_str(), path.c_str(), kSingleInstanceInterface, "ExecuteCallback"));
  g_dbus_message_set_body(call.get(), g_variant_new("(@ass)", string_array(args).get(), working_directory().c_str()));
  g_dbus_message_set_flags(call.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  g_dbus_connection_send_message(guard->connection_, call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  // Flushing makes sure the message has left before this process goes on to end.
  g_dbus_connection_flush_sync(guard->connection_, nullptr, nullptr);
  guard->role_ = Role::Second;
  return guard;
}

SingleInstance::~SingleInstance() {
  if (connection_ && registration_) g_dbus_connection_unregister_object(connection_, registration_);
  if (connection_) g_object_unref(connection_);
}

}  // namespace halvern
